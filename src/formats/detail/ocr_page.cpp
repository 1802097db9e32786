/*
 * Recognises the text of one page and rethrows the failures it catches as UnreadableFile, worded
 * with the page number and the document kind. A cancelled search is no failure and comes back as
 * an empty optional. Missing recognition data counts as unreadable, failed recognition or
 * rendering as damaged, and lack of memory as too large. A separate test tells whether a text is
 * only white space.
 */
#include "formats/detail/ocr_page.h"

#include <new>

#include "formats/unreadable.h"
#include "ocr/ocr.h"
#include "text/text.h"

namespace lumerith {

std::optional<std::string> read_page_by_ocr(fz_context* ctx, fz_page* page, const ReadRequest& request, int number,
                                            std::string_view kind) {
    const std::string which = "page " + std::to_string(number);
    try {
        std::optional<ocr::Reading> reading = ocr::read_page(ctx, page, request.ocr_data, request.cancel);
        if (!reading) return std::nullopt;
        return std::move(reading->text);
    } catch (const ocr::MissingData& e) {
        throw UnreadableFile(
            plain_reason(FailureKind::unreadable, which + " cannot be read by OCR: " + e.what(), kind));
    } catch (const ocr::Failure& e) {
        throw UnreadableFile(plain_reason(FailureKind::damaged, which + " cannot be read by OCR: " + e.what(), kind));
    } catch (const mupdf::Error& e) {
        if (e.code == FZ_ERROR_MEMORY) {
            PlainReason r = plain_reason(FailureKind::too_large, which + " needs more memory than there is", kind);
            // Lack of memory says nothing lasting about the file, so this reason is marked
            // transient, unlike the damaged ones.
            r.transient = true;
            throw UnreadableFile(std::move(r));
        }
        throw UnreadableFile(plain_reason(FailureKind::damaged, which + " cannot be rendered for OCR", kind));
    } catch (const std::bad_alloc&) {
        PlainReason r = plain_reason(FailureKind::too_large, which + " needs more memory than there is", kind);
        r.transient = true;
        throw UnreadableFile(std::move(r));
    }
}

bool blank_text(std::string_view text) noexcept {
    // next_code_point moves `pos` on, so the loop needs no step of its own; empty text counts as
    // blank.
    for (std::size_t pos = 0; pos < text.size();)
        if (!is_space(next_code_point(text, pos))) return false;
    return true;
}

}  // namespace lumerith
