// Character recognition of pages that are pictures: a page is rendered by
// MuPDF to 8-bit grey and read by Tesseract, Japanese and English, vertical
// Japanese with its own model. Each reading thread keeps its own engines,
// made at its first page and reused for every later one; nothing is shared
// between threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mupdf/mupdf.h"

namespace lumerith::ocr {

// A page is rendered at this resolution, unless it is so large that its
// picture would pass MAX_PAGE_PIXELS: then at the resolution that keeps it
// within. Together with MuPDF's own budget this bounds what one reading
// thread holds for a page (the picture, and Tesseract's working copies of it,
// a few times its size).
inline constexpr int PAGE_DPI = 300;
inline constexpr std::size_t MAX_PAGE_PIXELS = std::size_t{40} << 20;

// The language files read, in the folder of platform/ocr_data.h.
inline constexpr std::string_view LANGUAGE_FILES[] = {"jpn.traineddata", "jpn_vert.traineddata", "eng.traineddata"};

// A language file is missing or does not load: no page can be read.
struct MissingData : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The engine failed on a page (the page's picture could not be made or read).
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The path of the first language file missing from `folder`, or nothing when
// all are there.
std::optional<std::string> missing_data(const std::string& folder);

// Why the engine does not load (on Linux it is a module opened at its first
// use), or nothing when it does. Asked only when OCR is to read.
std::optional<std::string> engine_unavailable();

// What names this engine and its language data: Tesseract's version and the
// size and time of each language file. A page read under another one may read
// otherwise. Empty when a language file is missing.
std::string engine_id(const std::string& folder);

struct Reading {
    std::string text;       // tidied (tidy_text)
    bool vertical = false;  // read with the vertical model
};

// Reads `page` with the engines of this thread, loaded from `folder`.
// Nothing when `cancel` was set meanwhile (checked while Tesseract works, so
// a page stops part way). Throws MissingData when the engines cannot be made,
// Failure when the page cannot be rendered or recognised, mupdf::Error for
// MuPDF's failures.
std::optional<Reading> read_page(fz_context* ctx, fz_page* page, const std::string& folder,
                                 const std::atomic<bool>* cancel = nullptr);

// Recognised text as a page shows it: the spaces that Tesseract puts between
// Japanese characters go, trailing spaces go, each line ends in "\n" and a
// blank line stands between blocks (as MuPDF's own page text has it).
std::string tidy_text(std::string_view raw);

}  // namespace lumerith::ocr
