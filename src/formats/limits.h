// Fixed limits that keep a damaged or hostile document from exhausting memory
// or time. Parts read as a stream (a worksheet, the Word document body, a
// slide, a notes page) have no size limit: they are read in bounded memory in
// time linear in their size. What must be held whole has a limit here; a file
// that passes one counts as unreadable: the reader reports it and gives no
// further units, and the search goes on with the next file.
//
// Real documents stay far below every limit: the largest text a spreadsheet
// program allows in one cell is 32,767 characters, a thousand-page book holds
// a few megabytes of text, an office suite nests elements a few dozen deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace lumerith {

// A document passed one of the limits below. Readers never treat it as a
// failure they may pass over silently (a broken comments part, a broken notes
// page): the file is reported as unreadable.
struct TooLargeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t MIB = std::size_t{1} << 20;

// ---- ZIP container ----
// Entries of one archive, and the bytes of its central directory: the archive
// library holds both in memory.
inline constexpr std::uint64_t MAX_ARCHIVE_ENTRIES = 100'000;
inline constexpr std::uint64_t MAX_CENTRAL_DIRECTORY_BYTES = 16 * MIB;
// A part held whole whose data expands more than this many times, and to more
// than MIN_BOMB_BYTES, is a compression bomb: real XML deflates 5 to 50 times,
// text without repetition (as shared strings, comments) less; one short run of
// markup repeated endlessly deflates 400 to 1000 times.
inline constexpr std::uint64_t MAX_COMPRESSION_RATIO = 200;
inline constexpr std::uint64_t MIN_BOMB_BYTES = 1 * MIB;

// ---- Compound file (.doc, .xls, .ppt) ----
// Its sector table, 4 bytes a sector of the file, is held whole: this much
// covers a file of 8 GB in small sectors.
inline constexpr std::size_t MAX_COMPOUND_FAT_BYTES = 64 * MIB;
// Entries of its directory, used or not; real files hold a few hundred.
inline constexpr std::size_t MAX_COMPOUND_DIRECTORY_ENTRIES = 1'000'000;

// ---- XML ----
// One tag, comment, processing instruction or document type declaration.
inline constexpr std::size_t MAX_MARKUP_BYTES = 1 * MIB;
// The elements open at one time, their names and namespace declarations plus 16
// bytes a level: bounds nesting depth (about half a million levels).
inline constexpr std::size_t MAX_OPEN_ELEMENTS_BYTES = 16 * MIB;

// ---- Text held whole ----
// The text of one unit: a paragraph (with the text boxes inside it), a shape,
// a notes page, a cell value, a shared string, a cell comment. Also bounds one
// run of character data in XML.
inline constexpr std::size_t MAX_UNIT_TEXT_BYTES = 16 * MIB;
// A comments part of a Word document or presentation, searched as one text.
inline constexpr std::size_t MAX_COMMENT_PART_BYTES = 32 * MIB;

// ---- Package parts and tables held whole ----
// Relationships kept from one .rels part (targets, types and ids).
inline constexpr std::size_t MAX_RELATIONSHIPS_BYTES = 16 * MIB;
// The main part that lists the slides or sheets (presentation.xml, workbook.xml).
inline constexpr std::size_t MAX_MAIN_PART_BYTES = 32 * MIB;
// A workbook's shared-strings table, text plus index.
inline constexpr std::size_t MAX_SHARED_STRINGS_BYTES = 64 * MIB;
// The legacy comments of one worksheet.
inline constexpr std::size_t MAX_SHEET_COMMENTS_BYTES = 16 * MIB;
// The cells of one worksheet whose rows or cells are stored out of order, held
// to be put in order.
inline constexpr std::size_t MAX_SORTED_SHEET_BYTES = 64 * MIB;

// ---- PDF ----
// What the PDF library may allocate on one thread is bounded by the bridge
// itself (MAX_MUPDF_MEMORY_BYTES in mupdf/mupdf.h).

// ---- Work per file ----
// Some work grows with how often a document refers to one of its parts, not
// with its size: 20,000 sheets or slides pointing at one part, 20,000 pages
// sharing one content stream, forms drawing forms drawing forms. So each file
// also has a budget of work, counted in what its reader does. A reader past
// it stops with WorkSpentError. The bounds sit far above the work of any real
// document and end the worst of those within seconds.
struct WorkBudget {
    // Bytes read from a plain-text file, every pass counted (a file that is
    // not UTF-8 is read again as cp932): only a file that grows while it is
    // read comes near it.
    std::uint64_t text_bytes_read;
    // Bytes inflated from parts of one package read again beyond their first
    // readings (detail/zip_archive.cpp). The XML scanners' events are bounded with
    // them: each consumes markup or text. Real documents read no part again.
    std::uint64_t inflated_bytes;
    // What the PDF library does for the pages of one document: content
    // operators, drawing calls and glyphs, and content streams read again.
    // The most a real document measured needs is some 128,600 (a manual of
    // 36 pages and 263 KB: 3,600 a page, 0.5 a byte of the file); 3 to 4
    // million are done a second. A document may do `pdf_work`, and
    // `pdf_work_per_byte` more for each byte of its file: a long real
    // document does work in step with its size, while the documents above
    // do millions of times their size.
    std::uint64_t pdf_work;
    std::uint64_t pdf_work_per_byte;
};

inline constexpr WorkBudget WORK_BUDGET{
    .text_bytes_read = std::uint64_t{64} << 30,
    .inflated_bytes = std::uint64_t{512} << 20,
    .pdf_work = 20'000'000,
    .pdf_work_per_byte = 16,
};

// A reader did more work than its budget allows: a verdict of the moment (a
// later version may allow more), never kept by the text cache.
struct WorkSpentError : TooLargeError {
    using TooLargeError::TooLargeError;
};

// ---- Units held back ----
// The units of one Word document body or one slide are handed on only once the
// whole part has been read, so a damaged part gives none of them. Up to this
// much is held; a part with more text is read twice instead (checked, then
// handed on as it is read).
inline constexpr std::size_t MAX_HELD_UNIT_BYTES = 16 * MIB;

}  // namespace lumerith
