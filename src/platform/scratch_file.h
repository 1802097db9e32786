// A file for data too large to hold in memory for a while: nobody else can
// open it (Linux: no name at all, or 0600 and unlinked at once; Windows: no
// sharing, deleted when closed), and it is gone when closed, whatever way the
// process ends.
#pragma once

#include <cstdio>

namespace lumerith {

// A new, empty scratch file in the system's temporary folder, open for
// reading and writing in binary mode; nullptr (errno or GetLastError set)
// when none can be made. The caller closes it with fclose.
std::FILE* open_scratch_file() noexcept;

// Positions in files past 2 GiB, where `long` has 32 bits (Windows).
int seek_file(std::FILE* f, long long offset) noexcept;  // from the start; 0 when done
long long tell_file(std::FILE* f) noexcept;              // -1 on failure

}  // namespace lumerith
