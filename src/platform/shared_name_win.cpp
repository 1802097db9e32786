// The UNC name of a path on a mapped drive, from the network provider.
#include "platform/shared_name.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winnetwk.h>

#include <vector>

#include "platform/utf16_win.h"

namespace lumerith {

namespace {
bool on_drive_letter(const std::string& path) {
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}
}  // namespace

std::string shared_file_name(const std::string& path) {
    // Only a drive letter can be a mapping; UNC and relative paths go as they are.
    if (!on_drive_letter(path)) return path;
    const std::wstring wide = to_wide(path);
    std::vector<unsigned char> buffer(1024);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD rc = WNetGetUniversalNameW(wide.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        if (rc == NO_ERROR) {
            const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
            if (info->lpUniversalName == nullptr || info->lpUniversalName[0] == L'\0') return path;
            return to_utf8(info->lpUniversalName);
        }
        // Too small: `size` now holds what it needs.
        if (rc != ERROR_MORE_DATA || size <= buffer.size()) break;
        buffer.resize(size);
    }
    // A local drive (ERROR_NOT_CONNECTED), a disconnected mapping, no network
    // provider: the path as collected is the best name there is.
    return path;
}

}  // namespace lumerith
