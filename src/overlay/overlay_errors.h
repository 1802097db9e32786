// The overlay's failure and refusal texts, defined here once. The refusals
// (overlay_check.h) have two forms: one plain line for the error stream and
// lumerith-stamp, and the window's box text, which says where to set the value.
#pragma once

#include <stdexcept>
#include <string>

namespace lumerith {

namespace overlay_errors {
inline constexpr const char* WATERMARK_TEXT_EMPTY = "透かし文字が空です。";

// The refusals as one line ("テンプレートPDFが見つかりません: {path}").
inline constexpr const char* WATERMARK_TEXT_UNSET = "透かし文字が設定されていません。";
inline constexpr const char* TEMPLATE_UNSET = "テンプレートPDFが設定されていません。";
inline constexpr const char* TEMPLATE_MISSING_PREFIX = "テンプレートPDFが見つかりません: ";

// The same refusals as the window's boxes say them
// ("テンプレートPDFが見つかりません。\n{template}").
inline constexpr const char* BOX_WATERMARK_TEXT_UNSET =
    "透かし文字が設定されていません。「オーバーレイ設定」で設定してください。";
inline constexpr const char* BOX_TEMPLATE_UNSET =
    "テンプレートPDFが設定されていません。「オーバーレイ設定」で設定してください。";
inline constexpr const char* BOX_TEMPLATE_MISSING_PREFIX = "テンプレートPDFが見つかりません。\n";
}  // namespace overlay_errors

// Nothing exists at a path that the operation needs.
class FileNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lumerith
