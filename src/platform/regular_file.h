// Opening a document to read it, only when it is a regular file. A FIFO named
// like a document would block the reading thread for ever, and a device (a
// link to /dev/zero) would feed it bytes for ever; both are refused from the
// opened descriptor itself, so nothing can be swapped in between the check and
// the reading. A link to a regular file is followed as usual.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_open.h"

namespace lumerith {

struct OpenedFile {
    // Open for reading in binary mode, at its start; empty when refused.
    FilePtr file;
    // Refused because it is something else than a regular file (a FIFO, a
    // device, a socket, a folder).
    bool not_regular = false;
    // The system's reason (an errno value) when it could not be opened at all.
    int error = 0;
    // Its size in bytes when it was opened.
    std::uint64_t size = 0;
};

// Opens the file at the UTF-8 path without waiting for a writer (a FIFO
// never blocks the open), and keeps it only when the descriptor is a regular
// file (on Windows: a disk file, by GetFileType on its handle).
OpenedFile open_regular_file(const std::string& path);

}  // namespace lumerith
