/*
 * Runs a search to its end and condenses it into values that tests can compare, and writes the
 * documents such searches read. Messages are drained from a session on the calling thread, with
 * rows and failures joined into one string and cache troubles kept apart. The documents mix
 * readable, partly readable and unreadable files, so that comparing two searches covers failures
 * as well as hits.
 */
#include "cache_fixture.h"

#include <chrono>

#include "results/csv_export.h"
#include "results/failure_line.h"
#include "results/search_wording.h"
#include "search/session.h"
#include "support/office_builder.h"
#include "support/pdf_builder.h"

namespace lumerith::testing {

Searched search_with(const std::vector<std::string>& folders, const std::string& keywords, SearchMode mode,
                     const std::shared_ptr<TextCache>& cache, unsigned jobs, const MatchOptions& match) {
    // The cache's counters run on across searches, so the result is a difference: 5 hits before
    // and 8 after give 3.
    const std::uint64_t hits = cache ? cache->hits() : 0;
    const std::uint64_t misses = cache ? cache->misses() : 0;
    SearchSession session;
    SearchOptions options;
    options.jobs = jobs;
    options.use_cache = cache != nullptr;
    options.text_cache = cache;
    options.match = match;
    Searched out;
    session.start(session.check({keywords, mode, folders}), std::move(options));
    // An empty take does not end the loop; it waits up to 200 ms and asks again whether the search
    // is running.
    while (session.is_searching()) {
        std::optional<SearchMessage> m = session.take();
        if (!m) {
            session.wait_for_message(std::chrono::milliseconds(200));
            continue;
        }
        // Rows and failures share one string, so a failure that moves among the rows changes the
        // bytes too.
        if (m->tag == SearchMessage::Tag::row) out.bytes += csv_row_record(m->row);
        if (m->tag == SearchMessage::Tag::failure) out.bytes += failure_line(m->failure) + "\n";
        if (m->tag == SearchMessage::Tag::trouble) out.troubles.push_back(store_trouble_line(m->trouble));
    }
    if (cache) {
        out.hits = cache->hits() - hits;
        out.misses = cache->misses() - misses;
    }
    return out;
}

std::string write_reader_fixtures(const TempDir& dir, const std::string& name) {
    const std::string folder = dir.mkdir(name);
    const std::string base = folder + "/";
    write_pdf(base + "notes.pdf", {text_page({"first key page", "a line"}, {{.contents = "key in a note"}}),
                                   text_page({"second page without"}), text_page({"KEY KEY key"})});
    std::vector<PdfPage> broken{text_page({"key before"}), text_page({"key on the broken page"}),
                                text_page({"key after"})};
    // The middle page is the broken one, leaving a hit on either side of it.
    broken[1].broken = true;
    write_pdf(base + "partial.pdf", broken);
    write_pdf(base + "locked.pdf", {text_page({"key"})}, {.user_password = "secret"});
    write_zip(base + "doc.docx", docx_package(docx_paragraph("key in Word") + docx_paragraph("二つ目の段落 key") +
                                              docx_paragraph("no hit here")));
    // B1 takes shared string 0, "shared key"; A2 holds no "key" but matches the "e" and "1" of
    // BROAD_KEYWORDS.
    write_zip(base + "book.xlsx",
              xlsx_package({{.name = "Sheet1",
                             .xml = xlsx_worksheet(xlsx_row(1, xlsx_inline("A1", "key cell") + xlsx_shared("B1", 0)) +
                                                   xlsx_row(2, xlsx_inline("A2", "e and 1"))),
                             .comments = xlsx_comments(xlsx_comment("A1", "key comment"))}},
                           {xlsx_t("shared key")}));
    const std::string damaged = base + "damaged.xlsx";
    write_zip(damaged,
              xlsx_package({{.name = "S", .xml = xlsx_worksheet(xlsx_row(1, xlsx_inline("A1", "key DAMAGEHERE")))}}),
              true);
    // The marker must be found in the archive's raw bytes, so this follows the writing.
    damage_stored_bytes(damaged, "DAMAGEHERE");
    write_zip(base + "slides.pptx",
              pptx_package({{.shapes = pptx_shape("key on a slide"), .notes = pptx_shape("key note")},
                            {.shapes = pptx_shape("second slide e")}}));
    dir.create(name + "/not_a_zip.docx", "key but no archive");
    dir.create(name + "/plain.txt", "key in text\nno\n");
    return folder;
}

}  // namespace lumerith::testing
