// UTF-8 text of the engine and the texts tables to Qt's strings: one
// conversion for every window and command.
#pragma once

#include <QString>
#include <string_view>

namespace lumerith {

// Takes a std::string, a literal or a view alike; the bytes are UTF-8.
inline QString q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace lumerith
