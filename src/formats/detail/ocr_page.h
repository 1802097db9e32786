// A page that is a picture, read by character recognition for a reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/units.h"
#include "mupdf/mupdf.h"

namespace lumerith {

// The recognised text of page `number` (1-based), or nothing when the
// search was cancelled meanwhile. A failure leaves as UnreadableFile in plain
// words, `kind` naming the document ("PDF document", "image").
std::optional<std::string> read_page_by_ocr(fz_context* ctx, fz_page* page, const ReadRequest& request, int number,
                                            std::string_view kind);

// Whether the text holds nothing but white space.
bool blank_text(std::string_view text) noexcept;

}  // namespace lumerith
