// The five format readers. Each streams the text units of the document at
// `path` into the sink, in document order, and applies its own failure rules
// (formats/units.h); formats/formats.h says which one reads a file. Without a
// request, a reader has the usual work budget and no matcher.
#pragma once

#include <string>

#include "formats/units.h"

namespace lumerith {

// Plain text (.csv, .txt, .md, .html, .htm, .xml): one unit per line.
void read_text_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// PDF: one unit per page, its annotations counted but never previewed.
void read_pdf_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Images (.png, .jpg, .jpeg, .tif, .tiff): one unit per page, read by
// character recognition; nothing unless the request asks for it.
void read_image_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Word documents: one unit per paragraph, then the comments.
void read_docx_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Workbooks: one unit per cell and per cell comment.
void read_xlsx_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Presentations: one unit per shape and notes page, then the comments.
void read_pptx_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});

}  // namespace lumerith
