// The watermark text drawn into a semi-transparent PNG image, so that the
// PDF gets the text in the chosen (Japanese) font as pixels.
#pragma once

#include <string>

#include "platform/fonts.h"

namespace lumerith {

inline constexpr int DEFAULT_WATERMARK_OPACITY = 128;

// Which font drew the image.
enum class WatermarkFontSource {
    family_file,   // the file found for the family name
    arial,         // "arial.ttf" by the platform's own look-up
    default_font,  // the toolkit's default font, at the requested size
};

struct WatermarkImage {
    std::string png;  // PNG bytes: RGBA, 8 bits per channel
    int width = 0;    // pixels
    int height = 0;
    WatermarkFontSource font = WatermarkFontSource::default_font;
};

// Draws `text` in black with alpha `opacity` (0 to 255) on a fully
// transparent canvas of (ink width + 20) x (ink height + 20) pixels, the ink
// box (measured from the left end of the ascender line, widened to whole
// pixels) starting at (10, 10), so a 10-pixel margin surrounds it. The font is the
// first that loads of: the file that `font_family` resolves to for `text`, at
// `fontsize` pixels (a collection's first face); "arial.ttf" at that size; the
// toolkit's default font at that size (its own size when `fontsize` is not
// positive). Throws std::invalid_argument ("透かし文字が空です。") for an empty
// text, and std::runtime_error when no QGuiApplication exists or drawing or
// encoding fails.
WatermarkImage create_watermark_image(const std::string& text, const std::string& font_family, int fontsize,
                                      int opacity, const SystemFonts& fonts);

}  // namespace lumerith
