// The ZIP container: opening, the entry list, whole and chunked reads, the
// package relationships and the main part found through them. Failures must be
// the container's own (damaged, encrypted, too large); reads must agree with
// each other and keep to their limits.
#include <string>
#include <vector>

#include "formats/detail/ooxml.h"
#include "formats/detail/zip_archive.h"
#include "formats/limits.h"
#include "fuzz_support.h"
#include "text/text.h"

using namespace lumerith;
using namespace lumerith::fuzz;

namespace {

// A read's bytes, or the message of its failure; a failure of any other kind
// than the container's own is no promise kept.
struct Read {
    std::string bytes;
    bool failed = false;
    std::string message;
};

template <class F>
Read attempt(F&& f) {
    Read r;
    try {
        r.bytes = f();
    } catch (const ZipError& e) {
        r.failed = true;
        r.message = e.what();
    } catch (const TooLargeError& e) {
        r.failed = true;
        r.message = e.what();
    } catch (const DocumentError& e) {
        r.failed = true;
        r.message = e.what();
    }
    return r;
}

void check_resolved(std::string_view resolved) {
    const std::string shown(resolved);
    FUZZ_CHECK(!resolved.starts_with('/'), shown);
    FUZZ_CHECK(!resolved.ends_with('/'), shown);
    FUZZ_CHECK(resolved.find("//") == std::string_view::npos, shown);
    std::size_t pos = 0;
    while (pos <= resolved.size() && !resolved.empty()) {
        std::size_t slash = resolved.find('/', pos);
        if (slash == std::string_view::npos) slash = resolved.size();
        const std::string_view seg = resolved.substr(pos, slash - pos);
        FUZZ_CHECK(seg != "." && seg != "..", shown);
        pos = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".zip");
    file.write(data, size);

    std::unique_ptr<ZipArchive> zip;
    const Read opened = attempt([&] {
        zip = std::make_unique<ZipArchive>(file.path());
        return std::string();
    });
    if (opened.failed) return 0;

    std::vector<std::string> names;
    const Read listed = attempt([&] {
        names = zip->entry_names();
        return std::string();
    });
    if (listed.failed) return 0;

    // The main part as each Office reader finds it.
    const Read main = attempt([&] { return main_document_part(*zip, "word/document.xml"); });
    if (!main.failed) check_resolved(main.bytes);

    std::size_t tried = 0;
    for (const std::string& name : names) {
        if (++tried > 64) break;
        FUZZ_CHECK(zip->contains(name), name);
        // A small limit on every other entry, so that both sides of it are met.
        const std::size_t limit = tried % 2 ? ZipArchive::NO_LIMIT : size / 2 + 1;
        const Read whole = attempt([&] { return zip->read(name, limit); });
        std::size_t largest_chunk = 0;
        const Read chunked = attempt([&] {
            std::string out;
            zip->read_chunks(
                name,
                [&](std::string_view chunk) {
                    largest_chunk = std::max(largest_chunk, chunk.size());
                    out.append(chunk);
                    return true;
                },
                limit, ZipArchive::Use::kept);
            return out;
        });
        FUZZ_CHECK(largest_chunk <= 64 * 1024, std::to_string(largest_chunk));
        FUZZ_CHECK(whole.failed == chunked.failed, name + ": " + whole.message + " / " + chunked.message);
        if (!whole.failed) {
            FUZZ_CHECK(whole.bytes == chunked.bytes, name);
            FUZZ_CHECK(whole.bytes.size() <= limit, name);
        }
        FUZZ_CHECK(!whole.failed || !whole.message.empty(), name);

        // Every part may have relationships; their targets resolve inside the package.
        std::vector<Relationship> rels;
        const Read related = attempt([&] {
            rels = read_relationships(*zip, name);
            return std::string();
        });
        for (const Relationship& r : rels) {
            FUZZ_CHECK(is_valid_utf8(r.id) && is_valid_utf8(r.type) && is_valid_utf8(r.target), r.target);
            if (!r.external) check_resolved(r.target);
        }
    }
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    return mutate_package(data, size, max_size, seed);
}
