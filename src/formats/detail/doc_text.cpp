#include "formats/detail/doc_text.h"

#include <algorithm>

#include "formats/detail/little_endian.h"
#include "formats/limits.h"
#include "text/text.h"

namespace lumerith {

namespace {
constexpr std::uint16_t WORD_IDENT = 0xA5EC;
// Word 97 writes 193; Word 6 and 95 wrote 101 to 105, with another header.
constexpr std::uint16_t FIRST_WORD_97_VERSION = 0xC0;

// Pairs of the FIB's table of offsets and sizes in the table stream.
constexpr std::size_t PAIR_SED = 6;
constexpr std::size_t PAIR_BTE_CHPX = 12;
constexpr std::size_t PAIR_BTE_PAPX = 13;
constexpr std::size_t PAIR_CLX = 33;
constexpr std::size_t PAIR_SPA_MOM = 40;
constexpr std::size_t PAIR_TXBX = 56;

constexpr std::size_t PAGE_BYTES = 512;
constexpr std::uint32_t CHUNK_CHARS = 32 * 1024;
// Characters without a unit after which a PAUSE goes out.
constexpr std::uint64_t PAUSE_EVERY_CHARS = 256 * 1024;

// Paragraph properties that mark the end of a table row, outer or nested.
constexpr std::uint16_t SPRM_P_F_TTP = 0x2417;
constexpr std::uint16_t SPRM_P_F_INNER_TTP = 0x244C;
constexpr std::uint16_t SPRM_C_F_R_MARK_DEL = 0x0800;
// The same as the one property a piece may carry itself (a Prm0).
constexpr unsigned PRM0_C_F_R_MARK_DEL = 0x41;
constexpr std::uint16_t SPRM_T_DEF_TABLE = 0xD608;
constexpr std::uint16_t SPRM_T_DEF_TABLE_10 = 0xD606;

// The bytes 0x80 to 0x9F of a compressed piece: Windows-1252. The five bytes
// it leaves undefined stand for themselves, as every other byte does.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A table of the table stream held whole, checked against the stream's size.
std::string read_table(const ByteSource& table, std::uint32_t fc, std::uint32_t lcb, const char* what) {
    std::string out;
    if (lcb == 0) return out;
    if (lcb > MAX_DOC_TABLE_BYTES)
        throw TooLargeError(std::string("its ") + what + " holds more than " +
                            std::to_string(MAX_DOC_TABLE_BYTES >> 20) + " MB");
    if (std::uint64_t{fc} + lcb > table.size())
        throw DocFormatError(std::string("its ") + what + " lies past the end of its table stream");
    table.read_at(fc, lcb, out);
    return out;
}

// The operand size of the property modifier `sprm` whose operand starts at
// `at`; 0 when it cannot be told.
std::size_t operand_size(std::uint16_t sprm, std::string_view grpprl, std::size_t at) {
    switch (sprm >> 13) {
        case 0:
        case 1: return 1;
        case 2:
        case 4:
        case 5: return 2;
        case 3: return 4;
        case 7: return 3;
        default: break;
    }
    if (sprm == SPRM_T_DEF_TABLE || sprm == SPRM_T_DEF_TABLE_10) {
        if (at + 2 > grpprl.size()) return 0;
        const std::uint16_t cb = le16(grpprl, at);
        return cb == 0 ? 0 : std::size_t{cb} + 1;  // its count includes one byte of its own
    }
    if (at >= grpprl.size()) return 0;
    const auto cb = static_cast<unsigned char>(grpprl[at]);
    return cb == 255 ? 0 : std::size_t{cb} + 1;  // 255: tab stops of a form read no further
}

// The text a character of the main text adds to its paragraph, for those
// that stand for something else; nullptr for the characters taken as they
// are. Word's own marks (pictures, drawn objects, note and comment
// references, separators) stand for no text, as their elements do in the
// modern format; a line, page or column break for a line feed; a
// non-breaking hyphen for a hyphen; an optional hyphen for nothing.
const char* special_text(char16_t c) {
    switch (c) {
        case 0x09: return "\t";
        case 0x0B:
        case 0x0C:
        case 0x0E: return "\n";
        case 0x1E: return "-";
        default: return c < 0x20 || c == 0x1F ? "" : nullptr;
    }
}

// Appends the UTF-16 code units of a text to UTF-8, joining surrogate pairs
// across calls; a lone surrogate is dropped.
class Utf16ToUtf8 {
public:
    void put(char16_t c, std::string& out) {
        if (c >= 0xD800 && c <= 0xDBFF) {
            high_ = c;
            return;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            if (high_ != 0) append_utf8(out, 0x10000 + ((char32_t{high_} - 0xD800) << 10) + (c - 0xDC00));
            high_ = 0;
            return;
        }
        high_ = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            const char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            out.append(b, 2);
        } else {
            const char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (c & 0x3F))};
            out.append(b, 3);
        }
    }
    void reset() { high_ = 0; }

private:
    char16_t high_ = 0;
};

void check_unit_size(const std::string& text) {
    if (text.size() > MAX_UNIT_TEXT_BYTES)
        throw TooLargeError("one paragraph holds more than " + std::to_string(MAX_UNIT_TEXT_BYTES >> 20) +
                            " MB of text");
}
}  // namespace

DocHeader read_doc_header(const ByteSource& word) {
    std::string b;
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(word.size(), 1024));
    if (head < 64) throw DocFormatError("its header is cut short");
    word.read_at(0, head, b);
    if (le16(b, 0) != WORD_IDENT) throw DocFormatError("its header is not that of a Word document");
    DocHeader h;
    h.version = le16(b, 2);
    const std::uint16_t flags = le16(b, 0x0A);
    if (h.version < FIRST_WORD_97_VERSION)
        throw DocFormatError("it is a Word 6.0 or Word 95 document, which is not read", FailureKind::unsupported);
    if (flags & 0x8100) throw DocFormatError("it cannot be opened without its password", FailureKind::encrypted);
    h.complex = flags & 0x0004;
    h.table_1 = flags & 0x0200;
    // The header's blocks each give their own length.
    const std::size_t csw = le16(b, 32);
    const std::size_t lw_at = 34 + 2 * csw + 2;
    if (lw_at > b.size()) throw DocFormatError("its header is cut short");
    const std::size_t cslw = le16(b, lw_at - 2);
    const std::size_t pairs_at = lw_at + 4 * cslw + 2;
    if (cslw < 22 || pairs_at > b.size()) throw DocFormatError("its header is cut short");
    const std::size_t pairs = le16(b, pairs_at - 2);
    if (pairs <= PAIR_CLX || pairs_at + 8 * (PAIR_CLX + 1) > b.size()) throw DocFormatError("its header is cut short");
    const bool has_boxes = pairs > PAIR_TXBX && pairs_at + 8 * (PAIR_TXBX + 1) <= b.size();
    h.ccp_text = le32(b, lw_at + 4 * 3);
    h.ccp_ftn = le32(b, lw_at + 4 * 4);
    h.ccp_hdd = le32(b, lw_at + 4 * 5);
    h.ccp_mcr = le32(b, lw_at + 4 * 6);
    h.ccp_atn = le32(b, lw_at + 4 * 7);
    h.ccp_edn = le32(b, lw_at + 4 * 8);
    h.ccp_txbx = le32(b, lw_at + 4 * 9);
    const auto pair = [&](std::size_t k, std::uint32_t& fc, std::uint32_t& lcb) {
        fc = le32(b, pairs_at + 8 * k);
        lcb = le32(b, pairs_at + 8 * k + 4);
    };
    pair(PAIR_CLX, h.fc_clx, h.lcb_clx);
    pair(PAIR_BTE_CHPX, h.fc_bte_chpx, h.lcb_bte_chpx);
    pair(PAIR_BTE_PAPX, h.fc_bte_papx, h.lcb_bte_papx);
    pair(PAIR_SED, h.fc_sed, h.lcb_sed);
    if (has_boxes && h.ccp_txbx > 0) {
        pair(PAIR_SPA_MOM, h.fc_spa, h.lcb_spa);
        pair(PAIR_TXBX, h.fc_txbx, h.lcb_txbx);
    }
    return h;
}

DocText::DocText(const ByteSource& word, const ByteSource& table, const DocHeader& header, const WorkBudget& budget)
    : word_(word) {
    // ---- the piece table: property blocks first, then the pieces ----
    if (header.lcb_clx == 0) throw DocFormatError("it has no piece table");
    const std::string clx = read_table(table, header.fc_clx, header.lcb_clx, "piece table");
    std::size_t at = 0;
    while (at < clx.size() && clx[at] == 0x01) {
        if (at + 3 > clx.size()) throw DocFormatError("its piece table is cut short");
        at += 3 + le16(clx, at + 1);
    }
    if (at + 5 > clx.size() || clx[at] != 0x02) throw DocFormatError("its piece table is cut short");
    const std::uint32_t lcb = le32(clx, at + 1);
    at += 5;
    if (lcb > clx.size() - at) throw DocFormatError("its piece table is cut short");
    if (lcb < 16 || (lcb - 4) % 12 != 0) throw DocFormatError("its piece table is broken");
    const std::size_t n = (lcb - 4) / 12;
    const std::uint64_t needed = std::uint64_t{header.ccp_text} + header.ccp_ftn + header.ccp_hdd + header.ccp_mcr +
                                 header.ccp_atn + header.ccp_edn + header.ccp_txbx;
    std::uint64_t bytes = 0;
    pieces_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t cp_start = le32(clx, at + 4 * i);
        const std::uint32_t cp_end = le32(clx, at + 4 * (i + 1));
        if (cp_end <= cp_start || (i == 0 && cp_start != 0)) throw DocFormatError("its piece table is broken");
        if (cp_start >= needed) break;
        const std::uint32_t fc = le32(clx, at + 4 * (n + 1) + 8 * i + 2);
        const std::uint16_t prm = le16(clx, at + 4 * (n + 1) + 8 * i + 6);
        const bool deleted = (prm & 1) == 0 && ((prm >> 1) & 0x7F) == PRM0_C_F_R_MARK_DEL && (prm >> 8) != 0;
        Piece p{cp_start, cp_end, fc & 0x3FFFFFFF, (fc & 0x40000000) != 0, deleted};
        if (p.compressed) p.offset /= 2;
        const std::uint64_t size = std::uint64_t{cp_end - cp_start} * (p.compressed ? 1 : 2);
        if (p.offset + size > word.size())
            throw DocFormatError("a piece of its text lies past the end of its WordDocument stream");
        bytes += size;
        pieces_.push_back(p);
    }
    if (pieces_.empty() || pieces_.back().cp_end < needed)
        throw DocFormatError("its text is shorter than its header says");
    // Pieces may share their bytes, which a real document never does much.
    if (bytes > word.size() + budget.inflated_bytes)
        throw WorkSpentError("its piece table reads the same text over and over");

    // ---- the pages of character and paragraph properties ----
    const auto read_bounds = [&](std::uint32_t fc, std::uint32_t lcb, const char* what,
                                 std::vector<std::uint32_t>& offsets, std::vector<std::uint32_t>& pages) {
        const std::string bte = read_table(table, fc, lcb, what);
        if (bte.empty()) return;
        if (bte.size() < 12 || (bte.size() - 4) % 8 != 0)
            throw DocFormatError(std::string("its ") + what + " is broken");
        const std::size_t n = (bte.size() - 4) / 8;
        offsets.resize(n + 1);
        pages.resize(n);
        for (std::size_t i = 0; i <= n; ++i) offsets[i] = le32(bte, 4 * i);
        for (std::size_t i = 0; i < n; ++i) pages[i] = le32(bte, 4 * (n + 1) + 4 * i) & 0x3FFFFF;
        if (!std::is_sorted(offsets.begin(), offsets.end()))
            throw DocFormatError(std::string("its ") + what + " is broken");
    };
    read_bounds(header.fc_bte_chpx, header.lcb_bte_chpx, "character table", chpx_offsets_, chpx_pages_);
    read_bounds(header.fc_bte_papx, header.lcb_bte_papx, "paragraph table", papx_offsets_, papx_pages_);

    // ---- the sections ----
    const std::string sed = read_table(table, header.fc_sed, header.lcb_sed, "section table");
    if (!sed.empty()) {
        if (sed.size() < 20 || (sed.size() - 4) % 16 != 0) throw DocFormatError("its section table is broken");
        const std::size_t sections = (sed.size() - 4) / 16;
        section_ends_.resize(sections);
        for (std::size_t i = 0; i < sections; ++i) section_ends_[i] = le32(sed, 4 * (i + 1));
        std::sort(section_ends_.begin(), section_ends_.end());
    }
    if (header.ccp_txbx > 0) read_text_boxes(table, header);
}

void DocText::read_text_boxes(const ByteSource& table, const DocHeader& header) {
    // Shapes anchored in the main text: a CP each, then 26 bytes that begin
    // with the shape's id.
    const std::string spa = read_table(table, header.fc_spa, header.lcb_spa, "table of shapes");
    const std::string txbx = read_table(table, header.fc_txbx, header.lcb_txbx, "table of text boxes");
    if (spa.size() < 30 || (spa.size() - 4) % 30 != 0 || txbx.size() < 26 || (txbx.size() - 4) % 26 != 0) return;
    const std::size_t shapes = (spa.size() - 4) / 30;
    const std::size_t boxes = (txbx.size() - 4) / 26;
    // Each text box is a stretch of the text box subdocument, closed by a
    // mark of its own, and names the shape that shows it.
    const std::uint32_t base =
        header.ccp_text + header.ccp_ftn + header.ccp_hdd + header.ccp_mcr + header.ccp_atn + header.ccp_edn;
    std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>> by_shape;  // id, stretch
    for (std::size_t i = 0; i < boxes; ++i) {
        const std::uint32_t from = le32(txbx, 4 * i);
        const std::uint32_t to = le32(txbx, 4 * (i + 1));
        if (to <= from + 1 || to > header.ccp_txbx) continue;
        by_shape.push_back({le32(txbx, 4 * (boxes + 1) + 22 * i + 14), {base + from, base + to - 1}});
    }
    std::sort(by_shape.begin(), by_shape.end());
    for (std::size_t i = 0; i < shapes; ++i) {
        const std::uint32_t cp = le32(spa, 4 * i);
        const std::uint32_t id = le32(spa, 4 * (shapes + 1) + 26 * i);
        const auto box = std::lower_bound(by_shape.begin(), by_shape.end(), std::pair{id, std::pair{0u, 0u}});
        if (box != by_shape.end() && box->first == id) boxes_.push_back({cp, box->second.first, box->second.second});
    }
    // A text box shown by two shapes is read once, at its first anchor.
    std::stable_sort(boxes_.begin(), boxes_.end(), [](const Box& a, const Box& b) { return a.anchor < b.anchor; });
    std::vector<std::uint32_t> seen;
    std::erase_if(boxes_, [&](const Box& b) {
        if (std::find(seen.begin(), seen.end(), b.from) != seen.end()) return true;
        seen.push_back(b.from);
        return false;
    });
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> DocText::text_boxes(std::uint32_t from, std::uint32_t to) const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    auto b = std::lower_bound(boxes_.begin(), boxes_.end(), from,
                              [](const Box& box, std::uint32_t cp) { return box.anchor < cp; });
    for (; b != boxes_.end() && b->anchor < to; ++b) out.emplace_back(b->from, b->to);
    return out;
}

bool DocText::walk(std::uint32_t from, std::uint32_t to,
                   const std::function<bool(std::uint32_t, std::u16string_view)>& on_chars, bool drop) const {
    std::u16string units;
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), from,
                                  [](std::uint32_t cp, const Piece& p) { return cp < p.cp_start; });
    if (piece != pieces_.begin()) --piece;
    for (std::uint32_t cp = from; cp < to && piece != pieces_.end(); ++piece) {
        const std::uint32_t end = std::min(to, piece->cp_end);
        while (cp < end) {
            const std::uint32_t count = std::min(end - cp, CHUNK_CHARS);
            const std::uint64_t index = cp - piece->cp_start;
            units.resize(count);
            if (piece->compressed) {
                word_.read_at(piece->offset + index, count, chunk_);
                for (std::uint32_t i = 0; i < count; ++i) {
                    const auto c = static_cast<unsigned char>(chunk_[i]);
                    units[i] = c >= 0x80 && c < 0xA0 ? CP1252_HIGH[c - 0x80] : char16_t{c};
                }
            } else {
                word_.read_at(piece->offset + 2 * index, 2 * std::size_t{count}, chunk_);
                for (std::uint32_t i = 0; i < count; ++i) units[i] = le16(chunk_, 2 * i);
            }
            if (drop) drop_deleted(*piece, piece->offset + index * (piece->compressed ? 1 : 2), units);
            if (!on_chars(cp, units)) return false;
            cp += count;
        }
    }
    return true;
}

std::uint64_t DocText::offset_of(std::uint32_t cp) const {
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), cp,
                                  [](std::uint32_t c, const Piece& p) { return c < p.cp_start; });
    --piece;  // the first piece starts at 0
    return piece->offset + std::uint64_t{cp - piece->cp_start} * (piece->compressed ? 1 : 2);
}

bool DocText::ends_row(std::uint32_t cp) const {
    if (papx_pages_.empty()) return false;
    return row_end_at(offset_of(cp));
}

bool DocText::row_end_at(std::uint64_t offset) const {
    const auto bound = std::upper_bound(papx_offsets_.begin(), papx_offsets_.end(), offset);
    if (bound == papx_offsets_.begin() || bound == papx_offsets_.end()) return false;
    const std::uint32_t number = papx_pages_[static_cast<std::size_t>(bound - papx_offsets_.begin() - 1)];
    const std::string_view p = page(papx_page_, number, "paragraph properties");
    const std::size_t runs = static_cast<unsigned char>(p[PAGE_BYTES - 1]);
    if (runs == 0 || 4 * (runs + 1) + 13 * runs > PAGE_BYTES - 1) return false;
    // The runs' bounds ascend: the last bound not above `offset` starts its run.
    std::size_t lo = 0, hi = runs + 1;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (le32(p, 4 * mid) <= offset ? lo : hi) = mid;
    }
    const std::size_t run = lo;
    if (run == runs || le32(p, 4 * run) > offset || offset >= le32(p, 4 * (run + 1))) return false;
    const std::size_t papx = 2 * std::size_t{static_cast<unsigned char>(p[4 * (runs + 1) + 13 * run])};
    if (papx == 0 || papx >= PAGE_BYTES - 1) return false;
    std::size_t start = papx + 1;
    std::size_t size = static_cast<unsigned char>(p[papx]);
    if (size == 0) {
        size = 2 * std::size_t{static_cast<unsigned char>(p[papx + 1])};
        start = papx + 2;
    } else {
        size = 2 * size - 1;
    }
    if (start + size > PAGE_BYTES - 1 || size < 2) return false;
    const std::string_view grpprl = p.substr(start + 2, size - 2);  // after the style number
    for (std::size_t at = 0; at + 2 <= grpprl.size();) {
        const std::uint16_t sprm = le16(grpprl, at);
        const std::size_t operand = operand_size(sprm, grpprl, at + 2);
        if (operand == 0 || at + 2 + operand > grpprl.size()) return false;
        if ((sprm == SPRM_P_F_TTP || sprm == SPRM_P_F_INNER_TTP) && grpprl[at + 2] != 0) return true;
        at += 2 + operand;
    }
    return false;
}

const std::string& DocText::page(PageCache& cache, std::uint32_t number, const char* what) const {
    if (number != cache.number) {
        if ((std::uint64_t{number} + 1) * PAGE_BYTES > word_.size())
            throw DocFormatError(std::string("a page of its ") + what +
                                 " lies past the end of its WordDocument stream");
        cache.number = UINT32_MAX;
        word_.read_at(std::uint64_t{number} * PAGE_BYTES, PAGE_BYTES, cache.bytes);
        cache.number = number;
    }
    return cache.bytes;
}

bool DocText::deleted_at(std::uint64_t offset, std::uint64_t& run_end) const {
    run_end = offset + 1;
    const auto bound = std::upper_bound(chpx_offsets_.begin(), chpx_offsets_.end(), offset);
    if (bound == chpx_offsets_.begin() || bound == chpx_offsets_.end()) return false;
    const std::uint32_t number = chpx_pages_[static_cast<std::size_t>(bound - chpx_offsets_.begin() - 1)];
    const std::string_view p = page(chpx_page_, number, "character properties");
    const std::size_t runs = static_cast<unsigned char>(p[PAGE_BYTES - 1]);
    if (runs == 0 || 4 * (runs + 1) + runs > PAGE_BYTES - 1) return false;
    std::size_t lo = 0, hi = runs + 1;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (le32(p, 4 * mid) <= offset ? lo : hi) = mid;
    }
    if (lo == runs || le32(p, 4 * lo) > offset || offset >= le32(p, 4 * (lo + 1))) return false;
    run_end = le32(p, 4 * (lo + 1));
    const std::size_t chpx = 2 * std::size_t{static_cast<unsigned char>(p[4 * (runs + 1) + lo])};
    if (chpx == 0 || chpx >= PAGE_BYTES - 1) return false;
    const std::size_t size = static_cast<unsigned char>(p[chpx]);
    if (chpx + 1 + size > PAGE_BYTES - 1) return false;
    const std::string_view grpprl = p.substr(chpx + 1, size);
    for (std::size_t at = 0; at + 2 <= grpprl.size();) {
        const std::uint16_t sprm = le16(grpprl, at);
        const std::size_t operand = operand_size(sprm, grpprl, at + 2);
        if (operand == 0 || at + 2 + operand > grpprl.size()) return false;
        if (sprm == SPRM_C_F_R_MARK_DEL) return grpprl[at + 2] != 0;
        at += 2 + operand;
    }
    return false;
}

void DocText::drop_deleted(const Piece& piece, std::uint64_t offset, std::u16string& units) const {
    const auto drop = [&](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j) {
            const char16_t c = units[j];
            if (c != 0x0D && c != 0x07 && c != 0x0C) units[j] = 0;
        }
    };
    if (piece.deleted) return drop(0, units.size());
    if (chpx_pages_.empty()) return;
    const unsigned width = piece.compressed ? 1 : 2;
    for (std::size_t i = 0; i < units.size();) {
        const std::uint64_t at = offset + std::uint64_t{width} * i;
        std::uint64_t run_end = 0;
        const bool deleted = deleted_at(at, run_end);
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(units.size() - i, std::max<std::uint64_t>(1, (run_end - at + width - 1) / width)));
        if (deleted) drop(i, i + n);
        i += n;
    }
}

bool DocText::ends_section(std::uint32_t cp) const {
    return std::binary_search(section_ends_.begin(), section_ends_.end(), cp + 1);
}

namespace {
// Splits stretches of text into paragraphs and numbers them: the main text,
// and the text boxes anchored in a paragraph right after it, as the modern
// format holds a text box inside its paragraph.
class ParagraphWalker {
public:
    ParagraphWalker(const DocText& text, UnitSink& sink, UnitSink& pause_to)
        : text_(text), sink_(sink), pause_to_(pause_to) {}

    // Walks [from, to); in a text box, text after the last mark is a
    // paragraph too. Returns false when a sink said to stop.
    bool run(std::uint32_t from, std::uint32_t to, bool main) {
        Stretch s;
        s.start = from;
        const bool whole = text_.walk(
            from, to, [&](std::uint32_t first, std::u16string_view units) { return take(s, first, units, main); },
            true);
        if (!whole) return false;
        if (main || s.paragraph.empty()) return true;
        ++number_;
        return hand_on(s.paragraph);
    }

private:
    struct Stretch {
        // Whether each open field is past its separator, outermost first:
        // only a character outside every field's code is text.
        std::vector<bool> fields;
        std::size_t in_code = 0;  // open fields still in their code
        std::string paragraph;
        Utf16ToUtf8 utf8;
        std::uint32_t start = 0;  // of the paragraph being read
    };

    bool take(Stretch& s, std::uint32_t first, std::u16string_view units, bool main) {
        for (std::size_t i = 0; i < units.size(); ++i) {
            const char16_t c = units[i];
            if (c >= 0x20) [[likely]] {
                if (s.in_code == 0) s.utf8.put(c, s.paragraph);
                continue;
            }
            switch (c) {
                case 0x13:
                    if (s.fields.size() >= MAX_OPEN_ELEMENTS_BYTES / 16)
                        throw TooLargeError("its fields are nested too deeply");
                    s.fields.push_back(false);
                    ++s.in_code;
                    continue;
                case 0x14:
                    if (!s.fields.empty() && !s.fields.back()) {
                        s.fields.back() = true;
                        --s.in_code;
                    }
                    continue;
                case 0x15:
                    if (!s.fields.empty()) {
                        if (!s.fields.back()) --s.in_code;
                        s.fields.pop_back();
                    }
                    continue;
                default: break;
            }
            const std::uint32_t cp = first + static_cast<std::uint32_t>(i);
            const bool mark = c == 0x0D || c == 0x07 || (main && c == 0x0C && text_.ends_section(cp));
            if (!mark) {
                if (s.in_code == 0) s.paragraph += special_text(c);
                continue;
            }
            s.utf8.reset();
            if (text_.ends_row(cp)) continue;
            ++number_;
            if (!s.paragraph.empty()) {
                if (!hand_on(s.paragraph)) return false;
                s.paragraph.clear();
            }
            if (main) {
                for (const auto& [box_from, box_to] : text_.text_boxes(s.start, cp + 1))
                    if (!run(box_from, box_to, false)) return false;
            }
            s.start = cp + 1;
        }
        check_unit_size(s.paragraph);
        quiet_ += units.size();
        if (quiet_ >= PAUSE_EVERY_CHARS) {
            quiet_ = 0;
            if (!pause_to_.on_unit(PAUSE)) return false;
        }
        return true;
    }

    bool hand_on(const std::string& paragraph) {
        check_unit_size(paragraph);
        label_.assign("行");
        label_ += std::to_string(number_);
        quiet_ = 0;
        return sink_.on_unit({label_, paragraph});
    }

    const DocText& text_;
    UnitSink& sink_;
    UnitSink& pause_to_;
    long long number_ = 0;
    std::uint64_t quiet_ = 0;  // characters since the last unit or PAUSE
    std::string label_;
};
}  // namespace

bool read_doc_paragraphs(const DocText& text, const DocHeader& header, UnitSink& sink, UnitSink& pause_to) {
    return ParagraphWalker(text, sink, pause_to).run(0, header.ccp_text, true);
}

std::string read_doc_comments(const DocText& text, const DocHeader& header) {
    // The comments part of a .docx begins with its declaration's line end,
    // which shows in a preview as a leading space: the same file in either
    // format gives the same row.
    std::string out = "\n";
    Utf16ToUtf8 utf8;
    const std::uint32_t from = header.ccp_text + header.ccp_ftn + header.ccp_hdd;
    text.walk(from, from + header.ccp_atn, [&](std::uint32_t, std::u16string_view units) {
        for (const char16_t c : units) {
            // As the comments part reads with its tags removed: what is no
            // element there (marks, tabs, breaks, hyphens) is gone.
            if (c < 0x20) continue;
            switch (c) {
                case u'&': out += "&amp;"; break;
                case u'<': out += "&lt;"; break;
                case u'>': out += "&gt;"; break;
                default: utf8.put(c, out);
            }
        }
        if (out.size() > MAX_COMMENT_PART_BYTES)
            throw TooLargeError("its comments hold more than " + std::to_string(MAX_COMMENT_PART_BYTES >> 20) +
                                " MB of text");
        return true;
    });
    return out;
}

}  // namespace lumerith
