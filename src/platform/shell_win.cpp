// ShellExecuteW with the verbs "open" and "print": the shell starts the
// application associated with the file's type and returns at once.
// SHOpenFolderAndSelectItems opens Explorer on a file's folder with the file
// selected.
#include "platform/shell.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/paths.h"
#include "platform/utf16_win.h"

namespace lumerith {

namespace {

// The system's own wording for an error code, in the user's language.
std::string describe(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD len =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = len && buffer ? to_utf8(std::wstring_view(buffer, len)) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "ShellExecute error " + std::to_string(code);
    return text;
}

// ShellExecuteW tells why it failed by its result, a code of its own
// (SE_ERR_*). The thread's last error is not reliable after it: the shell may
// leave one from a step that it then recovered from (Wine reports "bad EXE
// format" for a file type that has no application).
DWORD error_of_result(INT_PTR result) {
    switch (result) {
        case 0: return ERROR_OUTOFMEMORY;
        case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
        case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
        case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
        case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
        case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
        case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
        default: {
            const DWORD last = GetLastError();
            return last != ERROR_SUCCESS ? last : static_cast<DWORD>(result);
        }
    }
}

// The shell may hand the request to extensions that need COM on this thread.
// The window thread has it already; this covers any other caller.
class ComForThisCall {
public:
    ComForThisCall() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComForThisCall() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComForThisCall(const ComForThisCall&) = delete;
    ComForThisCall& operator=(const ComForThisCall&) = delete;

private:
    HRESULT result_;
};

void shell_execute(const wchar_t* verb, const std::string& path) {
    // Backslashes only: some applications read a "/" in their argument as an option.
    const std::wstring file = fs_path(path).make_preferred().wstring();
    const ComForThisCall com;
    SetLastError(ERROR_SUCCESS);
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return;
    throw std::runtime_error(describe(error_of_result(result)));
}

void open_folder_and_select(const std::string& path) {
    // The shell's item names take backslashes only.
    const std::wstring file = fs_path(path).make_preferred().wstring();
    const ComForThisCall com;
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(file.c_str());
    if (!item) throw std::runtime_error(describe(ERROR_FILE_NOT_FOUND));
    const HRESULT hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ILFree(item);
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
