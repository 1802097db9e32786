#include "platform/env.h"
#include "platform/ocr_data.h"
#include "platform/paths.h"

namespace lumerith {

std::string ocr_data_folder() {
    if (std::optional<std::string> named = get_env("LUMERITH_OCR_DATA"); named && !named->empty()) return *named;
    // The zip and the installer put the language data beside the program.
    return join_windows(executable_dir(), "tessdata");
}

}  // namespace lumerith
