// The settings checks of an overlay run, made before anything is written and
// shared by the window's overlay commands, lumerith-stamp and the stamping
// functions themselves, so that all of them refuse the same settings in the
// same order.
#pragma once

#include <string>

#include "overlay/stamp.h"

namespace lumerith {

// The refusals, in the order they are checked.
enum class OverlayRefusal { none, watermark_text_unset, template_unset, template_missing };

// What `kind` draws decides what is checked: an empty watermark text (the
// kinds with a watermark), then an empty template path and nothing existing
// at it (the kinds with a template).
OverlayRefusal check_overlay(OverlayKind kind, const WatermarkOptions& watermark, const TemplateOptions& overlay);
OverlayRefusal check_watermark(const WatermarkOptions& watermark);
OverlayRefusal check_template(const TemplateOptions& overlay);

// A refusal as one plain line: "透かし文字が設定されていません。",
// "テンプレートPDFが設定されていません。" or "テンプレートPDFが見つかりません: {path}".
std::string refusal_line(OverlayRefusal refusal, const std::string& template_path);
// A refusal as the window's box says it (overlay_errors.h); empty for none.
std::string refusal_box_text(OverlayRefusal refusal, const std::string& template_path);

// Throws a refusal as the stamping functions do, with refusal_line's text:
// std::invalid_argument for a value not set, FileNotFoundError for a missing
// template. Returns for none.
void throw_if_refused(OverlayRefusal refusal, const std::string& template_path);

}  // namespace lumerith
