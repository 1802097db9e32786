// Writes small PDF fixtures with MuPDF: pages of text lines, text annotations,
// encryption, and page trees broken on purpose.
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

// A page holding one line per string.
PdfPage text_page(const std::vector<std::string>& lines, std::vector<PdfNote> notes = {});

}  // namespace lumerith::testing
