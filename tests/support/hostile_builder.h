// Documents whose work grows with how often they refer to one of their parts,
// not with their size: the tests build them small, the hostile-files bench at
// full size.
#pragma once

#include <string>

#include "support/office_builder.h"

namespace lumerith::testing {

// A one-page PDF whose page draws form 1 `fanout` times, each form drawing the
// next one `fanout` times, `levels` forms deep; the last form draws one line
// of `text` (ASCII), or nothing when it is empty. fanout^levels lines are
// drawn in all.
std::string nested_forms_pdf(int levels, int fanout, const std::string& text);

// A PDF of `pages` pages that all share one content stream of about
// `content_bytes` bytes: lines of `text` (ASCII) drawn one under another.
std::string shared_content_pdf(int pages, std::size_t content_bytes, const std::string& text);

// A workbook of `sheets` sheets whose relationships all point at one sheet
// part of about `part_bytes` bytes: rows of one inline string cell holding
// `text`.
ZipEntries shared_sheet_xlsx(int sheets, std::size_t part_bytes, const std::string& text);

// A presentation of `slides` slides whose relationships all point at one slide
// part of about `part_bytes` bytes: text boxes holding `text`.
ZipEntries shared_slide_pptx(int slides, std::size_t part_bytes, const std::string& text);

}  // namespace lumerith::testing
