// The format readers. Each streams the text units of the document at
// `path` into the sink, in document order, and applies its own failure rules
// (formats/units.h); formats/formats.h says which one reads a file. Without a
// request, a reader has the usual work budget and no matcher.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/units.h"

namespace lumerith {

// Plain text (.csv, .txt, .md, .html, .htm, .xml): one unit per line.
void read_text_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});

// A plain-text file read in two parts at once: the lines of each part are
// handed over as one reading of the whole file would give them, numbered
// from the part's first line, when the file is UTF-8 throughout.
struct TextHalves {
    std::uint64_t size = 0;   // of the file when it was looked at
    std::uint64_t split = 0;  // where the second part starts: a line's start
};
// Where a file of at least `min_size` bytes is cut in two; nothing when it is
// smaller, cannot be opened, or has no line end near its middle.
std::optional<TextHalves> text_halves(const std::string& path, std::uint64_t min_size);
// The number of line ends in the first `end` bytes, or nothing when they
// cannot all be read.
std::optional<long long> count_text_lines(const std::string& path, std::uint64_t end);
struct TextPart {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    long long first_line = 1;  // the number of the line at `begin`
};
enum class TextPartRead {
    read,      // whole, or stopped by the sink
    not_utf8,  // a byte is not UTF-8: the whole file is to be read as one
    failed,    // could not be opened or read: the same
};
// The lines of bytes [begin, end) of a plain-text file, read as UTF-8 (a
// byte-order mark dropped only at the file's start). Nothing is reported to
// the sink as a failure: the caller reads the whole file instead.
TextPartRead read_text_part(const std::string& path, UnitSink& sink, const ReadRequest& request, const TextPart& part);
// PDF: one unit per page, its annotations counted but never previewed.
void read_pdf_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Images (.png, .jpg, .jpeg, .tif, .tiff): one unit per page, read by
// character recognition; nothing unless the request asks for it.
void read_image_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Word documents: one unit per paragraph, then the comments.
void read_docx_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Word 97-2003 documents: the same units as for a .docx.
void read_doc_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Workbooks: one unit per cell and per cell comment.
void read_xlsx_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Excel 97-2003 workbooks (.xls): as .xlsx.
void read_xls_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Presentations: one unit per shape and notes page, then the comments.
void read_pptx_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// PowerPoint 97-2003 presentations: the same units as a .pptx gives.
void read_ppt_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});

}  // namespace lumerith
