// Why a file could not be searched, as data: the kind of trouble, and the
// failure of one file that the search hands up to its front ends. The plain
// words for each kind are in formats/unreadable.h.
#pragma once

#include <string>

namespace lumerith {

enum class FailureKind {
    damaged,        // broken inside
    not_this_kind,  // not even the container the format needs: damaged, or another kind of file
    encrypted,      // needs a password, or is locked in a way we cannot open
    unsupported,    // intact, but in a form this program does not read
    too_large,      // past one of the limits of formats/limits.h, or the memory limit
    unreadable,     // the system refused to open or read it
};

// One file that could not be searched, or not whole (its rows then hold what
// came before the failure). The search hands it up as it is; the front ends
// decide who reads it, and in which words.
struct FileFailure {
    std::string path;
    FailureKind kind = FailureKind::unreadable;
    // The reason in plain English, whole: "the file is damaged: page 2 cannot be read".
    std::string detail;
    // What failed, as the error line names it: "PDF search", "search".
    std::string operation;
    // A failure that the reader's rules pass over (an unreadable text file):
    // the window does not mention it; the command line names every file.
    bool quiet = false;
    // A verdict of the moment, not of the file (memory or descriptors ran out,
    // a read was interrupted, a work budget was spent): the text cache never
    // keeps it, so the next search reads the file afresh.
    bool transient = false;

    bool operator==(const FileFailure&) const = default;
};

}  // namespace lumerith
