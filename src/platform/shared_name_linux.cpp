/*
 * Returns the path unchanged, without asking the system about mounts.
 */
#include "platform/shared_name.h"

namespace lumerith {

std::string shared_file_name(const std::string& path) { return path; }

}  // namespace lumerith
