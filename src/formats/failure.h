// Why a file could not be searched, as data: the kind of trouble, and the
// failure of one file that the search hands up to its front ends. The plain
// words for each kind are in formats/unreadable.h.
#pragma once

namespace lumerith {

enum class FailureKind {
    damaged,        // broken inside
    not_this_kind,  // not even the container the format needs: damaged, or another kind of file
    encrypted,      // needs a password, or is locked in a way we cannot open
    unsupported,    // intact, but in a form this program does not read
    too_large,      // past one of the limits of formats/limits.h, or the memory limit
    unreadable,     // the system refused to open or read it
};

}  // namespace lumerith
