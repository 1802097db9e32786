/*
 * Judges whether the settings of an overlay run can be used and turns the verdict into words or
 * exceptions. check_overlay runs the two single checks and stops at the first refusal; the three
 * functions after it each translate that value through a switch over the same four cases. Nothing
 * is kept between calls, and the one look at the disk is the existence test on the template path.
 */
#include "overlay/overlay_check.h"

#include <stdexcept>

#include "overlay/overlay_errors.h"
#include "platform/paths.h"

namespace lumerith {

OverlayRefusal check_watermark(const WatermarkOptions& watermark) {
    return watermark.text.empty() ? OverlayRefusal::watermark_text_unset : OverlayRefusal::none;
}

OverlayRefusal check_template(const TemplateOptions& overlay) {
    // An empty path is settled before the disk is asked, so an unset template is never reported as
    // a missing one.
    if (overlay.template_path.empty()) return OverlayRefusal::template_unset;
    if (!file_exists(overlay.template_path)) return OverlayRefusal::template_missing;
    return OverlayRefusal::none;
}

OverlayRefusal check_overlay(OverlayKind kind, const WatermarkOptions& watermark, const TemplateOptions& overlay) {
    // Both conditions exclude a kind instead of naming one, so watermark_and_template passes both:
    // first the text check, then the template check.
    if (kind != OverlayKind::template_overlay) {
        if (const OverlayRefusal r = check_watermark(watermark); r != OverlayRefusal::none) return r;
    }
    if (kind != OverlayKind::watermark) return check_template(overlay);
    return OverlayRefusal::none;
}

std::string refusal_line(OverlayRefusal refusal, const std::string& template_path) {
    switch (refusal) {
        case OverlayRefusal::none: break;
        case OverlayRefusal::watermark_text_unset: return overlay_errors::WATERMARK_TEXT_UNSET;
        case OverlayRefusal::template_unset: return overlay_errors::TEMPLATE_UNSET;
        case OverlayRefusal::template_missing: return overlay_errors::TEMPLATE_MISSING_PREFIX + template_path;
    }
    return {};
}

std::string refusal_box_text(OverlayRefusal refusal, const std::string& template_path) {
    switch (refusal) {
        case OverlayRefusal::none: break;
        case OverlayRefusal::watermark_text_unset: return overlay_errors::BOX_WATERMARK_TEXT_UNSET;
        case OverlayRefusal::template_unset: return overlay_errors::BOX_TEMPLATE_UNSET;
        case OverlayRefusal::template_missing: return overlay_errors::BOX_TEMPLATE_MISSING_PREFIX + template_path;
    }
    return {};
}

void throw_if_refused(OverlayRefusal refusal, const std::string& template_path) {
    switch (refusal) {
        case OverlayRefusal::none: return;
        case OverlayRefusal::template_missing: throw FileNotFoundError(refusal_line(refusal, template_path));
        case OverlayRefusal::watermark_text_unset:
        case OverlayRefusal::template_unset: break;
    }
    // Both unset cases break out to here. Their texts do not use template_path, so a caller that
    // checks only a watermark can pass an empty one.
    throw std::invalid_argument(refusal_line(refusal, template_path));
}

}  // namespace lumerith
