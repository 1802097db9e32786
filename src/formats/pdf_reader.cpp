// PDF files: one unit per page, labelled with its 1-based number. The page text
// is searched and previewed; the contents of the page's annotations count into
// the page's record but never show in its preview.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "formats/detail/ocr_page.h"
#include "formats/formats.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "mupdf/mupdf.h"
#include "platform/regular_file.h"

namespace lumerith {

namespace {
// The non-empty contents of a PDF page's annotations, in MuPDF's order. A
// failure part way keeps what was gathered before it, without a message: a
// broken note must not cost the page its other hits. Running out of memory is
// no broken note: it fails the page, since passed over it would give a
// shorter count that another reading would not.
void collect_annotation_contents(fz_context* ctx, fz_page* page, std::vector<std::string>& out) {
    pdf_page* pdf = pdf_page_from_fz_page(ctx, page);
    if (!pdf) return;  // other document kinds carry no PDF annotations
    try {
        for (pdf_annot* annot = mupdf::call(ctx, [&] { return pdf_first_annot(ctx, pdf); }); annot;
             annot = mupdf::call(ctx, [&] { return pdf_next_annot(ctx, annot); })) {
            const char* contents = mupdf::call(ctx, [&] { return pdf_annot_contents(ctx, annot); });
            if (contents && *contents) out.push_back(mupdf::valid_utf8(contents));
        }
    } catch (const mupdf::Error& e) {
        if (e.code == FZ_ERROR_MEMORY) throw;
    }
}

// A failure of the moment: the system had no more memory for `what`.
UnreadableFile out_of_memory(const std::string& what) {
    PlainReason reason =
        plain_reason(FailureKind::too_large, what + " needs more memory than there is", "PDF document");
    reason.transient = true;
    return UnreadableFile(std::move(reason));
}
}  // namespace

void read_pdf_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    fz_context* ctx = mupdf::reading_context();
    // Read through our own descriptor, opened only as a regular file; it
    // outlives the document, which reads from it.
    OpenedFile file = open_regular_file(path);
    mupdf::Document doc;
    // What the system refused before a step: a step during which it refused
    // memory may have been cut short by MuPDF without a word.
    std::size_t refusals = mupdf::memory_refusals();
    try {
        if (file.not_regular)
            throw UnreadableFile(plain_reason(FailureKind::unreadable, "it is not a regular file", ""));
        if (!file.file) throw UnreadableFile(plain_reason(FailureKind::unreadable, std::strerror(file.error), ""));
        doc = mupdf::open_document(ctx, path, file.file.get());
        // No password is ever supplied: a document locked by one cannot be read.
        fz_document* d = doc.get();
        if (mupdf::call(ctx, [&] { return fz_needs_password(ctx, d); }))
            throw mupdf::Error(FZ_ERROR_GENERIC, "the document needs a password");
        if (mupdf::memory_refusals() != refusals) throw out_of_memory("the document");
    } catch (...) {
        report_unreadable(sink, path, "PDF search", "PDF document");
        return;
    }

    // A page that cannot be loaded or read fails the whole file: the failure
    // leaves here, in plain words, and the handles close the page and the
    // document on the way.
    int pages = 0;
    try {
        pages = mupdf::count_pages(ctx, doc.get());
    } catch (const mupdf::Error& e) {
        throw UnreadableFile(plain_pdf_reason(e, "its pages cannot be counted"));
    }
    std::string label;
    std::string text;
    std::vector<std::string> notes;
    mupdf::PageWork work;
    const WorkBudget& budget = request.budget;
    work.bound =
        budget.pdf_work + budget.pdf_work_per_byte * std::min<std::uint64_t>(file.size, std::uint64_t{1} << 40);
    // Every page hands its unit, empty or not, so the sink may stop the reading after any page.
    for (int i = 0; i < pages; ++i) {
        label = std::to_string(i + 1);
        try {
            refusals = mupdf::memory_refusals();
            const mupdf::Page page = mupdf::load_page(ctx, doc.get(), i);
            text = mupdf::page_text(ctx, page.get(), work);
            notes.clear();
            collect_annotation_contents(ctx, page.get(), notes);
            // A page without text that draws a picture is a scan: with the
            // search's leave, its picture is read.
            if (!request.ocr_data.empty() && blank_text(text) && mupdf::page_draws_image(ctx, page.get())) {
                if (request.on_ocr_page) request.on_ocr_page(i + 1, pages);
                std::optional<std::string> read = read_page_by_ocr(ctx, page.get(), request, i + 1, "PDF document");
                if (!read) {
                    sink.on_unit(PAUSE);  // cancelled: the sink says so
                    return;
                }
                text = std::move(*read);
                label = ocr_label(i + 1);
            }
        } catch (const mupdf::WorkSpent& e) {
            PlainReason spent = plain_reason(FailureKind::too_large, e.what() + (" by page " + label), "PDF document");
            spent.transient = true;
            throw UnreadableFile(std::move(spent));
        } catch (const mupdf::Error& e) {
            // A refusal of memory on the way (a font's face) is no damage of the page.
            if (mupdf::memory_refusals() != refusals) throw out_of_memory("page " + label);
            throw UnreadableFile(plain_pdf_reason(e, "page " + label + " cannot be read"));
        } catch (const std::bad_alloc&) {
            throw out_of_memory("page " + label);
        }
        if (mupdf::memory_refusals() != refusals) throw out_of_memory("page " + label);
        if (!sink.on_unit({label, text, notes})) return;
    }
}

}  // namespace lumerith
