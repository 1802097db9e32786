// Which files a search reads, and with which reader: one table of
// {extension, kind, reader}. The list of searched extensions and the choice
// of a reader both come from it, so the two cannot disagree.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "formats/units.h"

namespace lumerith {

// Presentation support is part of the build: with it false, ".pptx" leaves
// the table, so such files are neither collected nor read.
inline constexpr bool HAS_PPTX = true;

// `image`: pictures (PNG, JPEG, TIFF), read only by character recognition.
enum class FileKind { text, pdf, word, workbook, presentation, image };

struct Format {
    std::string_view extension;  // lower case, with its dot
    FileKind kind;
    UnitReader reader;
    // The version of the reader's output that the text cache keeps entries
    // under: raise it whenever the reader gives other units for the same file,
    // so that no entry of an older reader is served. 0: read directly, never
    // cached (plain text reads about as fast as a cache entry would).
    std::uint32_t cache_version = 0;
};

// Label of a page read by character recognition: its number and the mark.
std::string ocr_label(int page);

// Whether every place a reader of this kind gives has a label of its own (a
// text file's lines), so that records of several keywords never merge.
constexpr bool labels_distinct(FileKind kind) { return kind == FileKind::text; }

// Every format a search reads, one row per extension.
std::span<const Format> formats();

// The lower-case extensions that a search collects (".pptx" only with HAS_PPTX).
extern const std::set<std::string, std::less<>> TARGET_EXTS;
// Those that a search collects besides while it reads pictures by character
// recognition: the image files.
extern const std::set<std::string, std::less<>> OCR_EXTS;
// Whether a search collects files of this extension (lower case, with its dot).
bool collected(std::string_view extension, bool ocr);

// The format of a path's extension (compared without regard to case), or
// nullptr when no reader takes it.
const Format* format_for(std::string_view path);
// The reader for a path's extension, or nullptr when no reader takes it.
UnitReader reader_for(std::string_view path);

}  // namespace lumerith
