// The lines that the failure items of a search put on the error stream, as
// the command line writes them.
#pragma once

#include <string>

#include "results/failure_line.h"
#include "search/messages.h"

namespace lumerith::testing {

template <class Messages>
std::string failure_lines(const Messages& messages) {
    std::string out;
    for (const SearchMessage& m : messages)
        if (m.tag == SearchMessage::Tag::failure) out += failure_line(m.failure) + "\n";
    return out;
}

}  // namespace lumerith::testing
