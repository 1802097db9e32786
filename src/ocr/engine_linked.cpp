// The engine linked into the program (Windows, where Tesseract is static).
#include "ocr/engine.h"

namespace lumerith::ocr {

const LumerithOcrTable* engine_table(std::string* /*why*/, const char* /*module*/) { return lumerith_ocr_table(); }

}  // namespace lumerith::ocr
