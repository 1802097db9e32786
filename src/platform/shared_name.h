// The name of a file that every machine of a team agrees on, for the key of
// the shared index: two desktops that reach one file through different drive
// letters must still meet on one entry.
#pragma once

#include <string>

namespace lumerith {

// On Windows a path on a mapped network drive becomes its UNC path
// (`Z:\見積\a.pdf` -> `\\nas\share\見積\a.pdf`); a local path, a path that
// already is UNC, and any path the system cannot resolve stay as they are.
// Elsewhere the path as collected: mounts are the same on the team's machines
// or they are not, and nothing on the machine can tell.
std::string shared_file_name(const std::string& path);

}  // namespace lumerith
