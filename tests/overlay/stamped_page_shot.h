// `test_overlay --stamped-page=PATH`: a sample page stamped with the
// watermark "社外秘" in a Japanese font, rendered with MuPDF and written as
// PNG (make screenshot).
#pragma once

#include <string>

namespace lumerith::testing {

// Returns the process exit status: 0 when the file was written.
int write_stamped_page(const std::string& png_path);

}  // namespace lumerith::testing
