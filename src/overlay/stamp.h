// Stamping PDFs: a watermark on every page, the pages of a template PDF over
// the pages of a content PDF, or both; each result written as a new file
// beside its source under a fixed suffix. Sources are only ever read.
#pragma once

#include <string>
#include <string_view>

#include "overlay/watermark_image.h"
#include "platform/fonts.h"

namespace lumerith {

// What the watermark stamping reads from the overlay settings.
struct WatermarkOptions {
    std::string text;
    std::string font_family;
    int fontsize = 24;        // pixels of the image, points on the page; 0 stands for 24
    double pos_x_pct = 50.0;  // clamped to 0..100: left edge to right edge
    double pos_y_pct = 50.0;  // clamped to 0..100: top edge to bottom edge
};

// What the template overlay reads from the overlay settings.
struct TemplateOptions {
    std::string template_path;
    double offset_x = 0.0;  // points; positive moves right
    double offset_y = 0.0;  // points; positive moves down
};

inline constexpr int WATERMARK_OPACITY = 96;
inline constexpr int DEFAULT_WATERMARK_SIZE = 24;

// The source's folder joined with its stem (base name without the last-dot
// extension; leading dots do not count) + "_" + suffix + ".pdf". Looks at no file.
std::string overlay_output_path(std::string_view input_path, std::string_view suffix);

// The watermark image for `options` (size 0 drawn as 24, opacity 96), then
// stamp_watermark with it; when the image cannot be made, stamp_watermark
// without one. Throws std::invalid_argument ("透かし文字が設定されていません。")
// for an empty text before any file is opened.
void apply_watermark_to_pdf(const std::string& input_path, const std::string& output_path,
                            const WatermarkOptions& options, const SystemFonts& fonts);

// Every page of the input gets `image` over its content, centred on the point
// at pos_x_pct / pos_y_pct of the page's displayed rectangle, one pixel to one
// point, its alpha kept. Without an image the text goes on every page in
// Helvetica, black, at the watermark size, with its baseline starting at that
// point. The result is written to `output_path`.
void stamp_watermark(const std::string& input_path, const std::string& output_path, const WatermarkOptions& options,
                     const WatermarkImage* image);

// Page i of the template over page i of the content for the smaller of the
// two page counts, each template page scaled uniformly to fit the content
// page's displayed rectangle moved by the offsets, and centred in it. Throws
// std::invalid_argument ("テンプレートPDFが設定されていません。") for an empty
// template path and FileNotFoundError ("テンプレートPDFが見つかりません: {path}")
// when nothing exists there.
void apply_template_overlay(const std::string& content_path, const std::string& output_path,
                            const TemplateOptions& options);

// The three kinds of work of the overlay commands.
enum class OverlayKind { watermark, template_overlay, watermark_and_template };

// "wm", "tpl" or "wm_tpl".
std::string_view output_suffix(OverlayKind kind);
// The suffix of the watermark-and-template commands' intermediate copy.
inline constexpr std::string_view INTERMEDIATE_SUFFIX = "wm_tmp";

// Stamps one source PDF into its output beside it and returns the output's
// path. The watermark-and-template kind writes the watermark into the
// intermediate "wm_tmp" copy, overlays the template from that copy into the
// output, and then removes the intermediate file, whether the steps succeeded
// or not. Throws on any failure.
std::string stamp_pdf(const std::string& source, OverlayKind kind, const WatermarkOptions& watermark,
                      const TemplateOptions& overlay, const SystemFonts& fonts);

}  // namespace lumerith
