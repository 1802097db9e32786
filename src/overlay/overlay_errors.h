// The overlay's own failure texts. They reach only the error stream: the
// commands check the same conditions first and show their own boxes.
#pragma once

#include <stdexcept>
#include <string>

namespace lumerith {

namespace overlay_errors {
inline constexpr const char* WATERMARK_TEXT_EMPTY = "透かし文字が空です。";
inline constexpr const char* WATERMARK_TEXT_UNSET = "透かし文字が設定されていません。";
inline constexpr const char* TEMPLATE_UNSET = "テンプレートPDFが設定されていません。";
inline constexpr const char* TEMPLATE_MISSING_PREFIX = "テンプレートPDFが見つかりません: ";
}  // namespace overlay_errors

// Nothing exists at a path that the operation needs.
class FileNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lumerith
