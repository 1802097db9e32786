// ShellExecuteW with the verbs "open" and "print": the shell starts the
// application associated with the file's type and returns at once.
// SHOpenFolderAndSelectItems opens Explorer on a file's folder with the file
// selected.
#include "platform/shell.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <stdexcept>
#include <string>

namespace lumerith {

namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* text, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// The system's own wording for an error code, in the user's language.
std::string describe(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD len = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = len && buffer ? narrow(buffer, static_cast<int>(len)) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "ShellExecute error " + std::to_string(code);
    return text;
}

void shell_execute(const wchar_t* verb, const std::string& path) {
    const std::wstring wide = widen(path);
    SetLastError(ERROR_SUCCESS);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, verb, wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return;
    DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) code = static_cast<DWORD>(result);
    throw std::runtime_error(describe(code));
}

void open_folder_and_select(const std::string& path) {
    // The call needs COM on this thread; the window thread normally has it
    // already, and then the extra initialisation is only counted.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring wide = widen(path);
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(wide.c_str());
    HRESULT hr = item ? SHOpenFolderAndSelectItems(item, 0, nullptr, 0) : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (item) ILFree(item);
    if (SUCCEEDED(com)) CoUninitialize();
    if (FAILED(hr)) throw std::runtime_error(describe(HRESULT_CODE(hr)));
}

class WindowsShell final : public Shell {
public:
    void open(const std::string& path) override { shell_execute(L"open", path); }
    void print(const std::string& path) override { shell_execute(L"print", path); }
    void show_in_folder(const std::string& path) override { open_folder_and_select(path); }
};

}  // namespace

std::unique_ptr<Shell> make_system_shell() { return std::make_unique<WindowsShell>(); }

}  // namespace lumerith
