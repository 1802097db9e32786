// Image files (PNG, JPEG, TIFF of one page or many): each page is a picture,
// read by character recognition when the search asks for it, and labelled
// with its 1-based number and the mark of recognised text. Without it an
// image gives nothing.
#include <cstring>
#include <string>

#include "formats/detail/ocr_page.h"
#include "formats/formats.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "mupdf/mupdf.h"
#include "platform/regular_file.h"

namespace lumerith {

void read_image_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    if (request.ocr_data.empty()) return;
    fz_context* ctx = mupdf::reading_context();
    OpenedFile file = open_regular_file(path);
    mupdf::Document doc;
    int pages = 0;
    try {
        if (file.not_regular)
            throw UnreadableFile(plain_reason(FailureKind::unreadable, "it is not a regular file", ""));
        if (!file.file) throw UnreadableFile(plain_reason(FailureKind::unreadable, std::strerror(file.error), ""));
        doc = mupdf::open_document(ctx, path, file.file.get());
        pages = mupdf::count_pages(ctx, doc.get());
    } catch (...) {
        report_unreadable(sink, path, "image search", "image");
        return;
    }
    std::string label;
    for (int i = 0; i < pages; ++i) {
        label = ocr_label(i + 1);
        std::optional<std::string> text;
        {
            mupdf::Page page;
            try {
                page = mupdf::load_page(ctx, doc.get(), i);
            } catch (const mupdf::Error&) {
                throw UnreadableFile(
                    plain_reason(FailureKind::damaged, "page " + std::to_string(i + 1) + " cannot be read", "image"));
            }
            if (request.on_ocr_page) request.on_ocr_page(i + 1, pages);
            text = read_page_by_ocr(ctx, page.get(), request, i + 1, "image");
        }
        if (!text) {
            sink.on_unit(PAUSE);  // cancelled: the sink says so
            return;
        }
        if (!sink.on_unit({label, *text})) return;
    }
}

}  // namespace lumerith
