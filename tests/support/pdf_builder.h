// Writes small PDF fixtures with MuPDF: pages of text lines, text annotations,
// encryption, and page trees broken on purpose; and PDFs written byte by byte
// for structures that MuPDF would never write.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumerith::testing {

enum class PdfFont {
    helvetica,            // standard Helvetica, WinAnsi; unmappable characters become '?'
    helvetica_ligatures,  // the same, with U+FB01/U+FB02 drawn as the fi/fl ligature glyphs
    japanese,             // a non-embedded Adobe-Japan1 font, any text in UTF-16
};

// One line of text, drawn at the baseline (x, y) in PDF user space (origin at
// the bottom left); without a y it goes one line below the previous line (the
// first at the top margin).
struct PdfLine {
    std::string text{};  // UTF-8
    float x = 72;
    std::optional<float> y{};
    PdfFont font = PdfFont::helvetica;
    float size = 12;
};

// A text (sticky note) annotation.
struct PdfNote {
    std::string contents{};
    std::string author{};
    std::string subject{};
};

struct PdfPage {
    std::vector<PdfLine> lines{};
    std::vector<PdfNote> notes{};
    float width = 595;
    float height = 842;
    // In place of this page the page tree holds an empty page node that claims
    // one page, so MuPDF fails to load this page (the others load).
    bool broken = false;
};

struct PdfOptions {
    std::string user_password{};  // non-empty: encrypted, and opening needs it
};

// Writes the document to `path`; throws on failure.
void write_pdf(const std::string& path, const std::vector<PdfPage>& pages, const PdfOptions& options = {});

// One object of a PDF written byte by byte: its number and what stands between
// "N 0 obj" and "endobj".
struct RawObject {
    int number = 0;
    std::string body{};
};

// An object kept in an object stream: its number, the object stream's number
// and its index there.
struct CompressedEntry {
    int number = 0;
    int stream = 0;
    int index = 0;
};

// A PDF written byte by byte, for structures that no PDF writer makes (a page
// tree with a cycle, an object stream said to lie inside itself). Object 1 is
// the catalog. Without `compressed` entries the cross-reference section is a
// table; with them, a cross-reference stream that lists those objects as kept
// in object streams.
std::string raw_pdf(const std::vector<RawObject>& objects, const std::vector<CompressedEntry>& compressed = {});

// A page holding one line per string.
PdfPage text_page(const std::vector<std::string>& lines, std::vector<PdfNote> notes = {});

}  // namespace lumerith::testing
