#include "platform/env.h"
#include "platform/ocr_data.h"

namespace lumerith {

std::string ocr_data_folder() {
    if (std::optional<std::string> named = get_env("LUMERITH_OCR_DATA"); named && !named->empty()) return *named;
    // Where Debian's tesseract-ocr-jpn, -jpn-vert and -eng put their files.
    return "/usr/share/tesseract-ocr/5/tessdata";
}

}  // namespace lumerith
