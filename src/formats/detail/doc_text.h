// The text of a Word 97-2003 document: its header (the FIB), its piece table
// and the paragraph marks that end table rows, read from the WordDocument and
// table streams through ByteSource, so that the parsing is the same whether
// the streams come from a compound file or from a test's bytes.
//
// Nothing is read whole but the piece table and the small tables of
// paragraph and section bounds and of text boxes, each under MAX_DOC_TABLE_BYTES: the text is
// read piece by piece, in chunks, and the paragraph properties a page at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/failure.h"
#include "formats/units.h"

namespace lumerith {

// One table of the document read whole (the piece table, the bounds of the
// paragraph property pages, the section table): real documents hold a few
// kilobytes in each.
inline constexpr std::size_t MAX_DOC_TABLE_BYTES = 16 * MIB;

// The document is broken (damaged), locked (encrypted) or of an older version
// (unsupported); the message follows "the file is damaged: " and so on.
struct DocFormatError : std::runtime_error {
    DocFormatError(const std::string& detail, FailureKind why = FailureKind::damaged)
        : std::runtime_error(detail), reason(why) {}
    FailureKind reason;
};

// Bytes at any offset of one stream.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // `n` bytes from `offset` into `out`; throws when they pass the end.
    virtual void read_at(std::uint64_t offset, std::size_t n, std::string& out) const = 0;
};

// What the reader takes from the FIB.
struct DocHeader {
    std::uint16_t version = 0;  // nFib
    bool table_1 = false;       // the table stream is "1Table", else "0Table"
    bool complex = false;       // fast-saved
    // Lengths of the main text and of the subdocuments that follow it, in
    // characters, in their order in the text.
    std::uint32_t ccp_text = 0, ccp_ftn = 0, ccp_hdd = 0, ccp_mcr = 0, ccp_atn = 0, ccp_edn = 0, ccp_txbx = 0;
    std::uint32_t fc_clx = 0, lcb_clx = 0;            // piece table
    std::uint32_t fc_bte_chpx = 0, lcb_bte_chpx = 0;  // pages of character properties
    std::uint32_t fc_bte_papx = 0, lcb_bte_papx = 0;  // pages of paragraph properties
    std::uint32_t fc_sed = 0, lcb_sed = 0;            // sections
    std::uint32_t fc_spa = 0, lcb_spa = 0;            // shapes anchored in the main text
    std::uint32_t fc_txbx = 0, lcb_txbx = 0;          // text boxes
};

// Reads the FIB from the start of the WordDocument stream. Throws
// DocFormatError: encrypted for an encrypted or obfuscated document,
// unsupported for a Word 6 or 95 one, damaged for a broken header.
DocHeader read_doc_header(const ByteSource& word);

// The document's text through its piece table.
class DocText {
public:
    // Reads and checks the piece table and the paragraph and section bounds;
    // throws DocFormatError when they are broken or the text they give is
    // shorter than the header says, TooLargeError past MAX_DOC_TABLE_BYTES,
    // WorkSpentError when the pieces would read the stream over and over.
    DocText(const ByteSource& word, const ByteSource& table, const DocHeader& header, const WorkBudget& budget);

    // The characters [from, to) in order, decoded to UTF-16 code units, in
    // chunks; `on_chars(first_cp, units)` answers whether to go on. Returns
    // false when it said no. With `drop_deleted`, the characters of tracked
    // deletions come as 0, but for the marks that end paragraphs, cells and
    // sections, which stay.
    bool walk(std::uint32_t from, std::uint32_t to,
              const std::function<bool(std::uint32_t, std::u16string_view)>& on_chars, bool drop_deleted = false) const;

    // Whether the paragraph mark at `cp` ends a table row rather than a
    // paragraph (rows have a mark of their own, which is no paragraph).
    bool ends_row(std::uint32_t cp) const;
    // Whether the page break character at `cp` ends a section, and so its paragraph.
    bool ends_section(std::uint32_t cp) const;
    // The text boxes anchored at CPs in [from, to), in anchor order: each a
    // stretch of CPs of the text box subdocument.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> text_boxes(std::uint32_t from, std::uint32_t to) const;

private:
    struct Piece {
        std::uint32_t cp_start, cp_end;
        std::uint32_t offset;  // of its first character in the WordDocument stream
        bool compressed;
        bool deleted;  // the piece's own properties mark it all as deleted
    };
    // A page of properties read through a cache of one page.
    struct PageCache {
        std::string bytes;
        std::uint32_t number = UINT32_MAX;
    };
    const std::string& page(PageCache& cache, std::uint32_t number, const char* what) const;
    bool deleted_at(std::uint64_t offset, std::uint64_t& run_end) const;
    void drop_deleted(const Piece& piece, std::uint64_t offset, std::u16string& units) const;
    struct Box {
        std::uint32_t anchor, from, to;
    };
    void read_text_boxes(const ByteSource& table, const DocHeader& header);
    std::uint64_t offset_of(std::uint32_t cp) const;
    bool row_end_at(std::uint64_t offset) const;

    const ByteSource& word_;
    std::vector<Piece> pieces_;
    std::vector<std::uint32_t> papx_offsets_;  // bounds of the property pages: n + 1
    std::vector<std::uint32_t> papx_pages_;    // n page numbers
    std::vector<std::uint32_t> section_ends_;  // the CP after each section's last character
    std::vector<Box> boxes_;                   // by anchor
    std::vector<std::uint32_t> chpx_offsets_;  // the same for character properties
    std::vector<std::uint32_t> chpx_pages_;
    mutable PageCache papx_page_, chpx_page_;
    mutable std::string chunk_;
};

// The main text as paragraphs: one unit "行{n}" per paragraph with text,
// numbered from 1 with empty paragraphs counted and row marks not; field
// codes left out, their results kept; the paragraphs of a text box right
// after the paragraph it is anchored in. `pause_to` takes a PAUSE now and then.
// Returns whether to go on.
bool read_doc_paragraphs(const DocText& text, const DocHeader& header, UnitSink& sink, UnitSink& pause_to);

// The comments subdocument as one text, as the Word document reader sees a
// comments part: the characters of every comment one after another, marks,
// tabs and breaks left out, "&", "<" and ">" as entity references, after the
// line end that stands before the first comment there.
std::string read_doc_comments(const DocText& text, const DocHeader& header);

}  // namespace lumerith
