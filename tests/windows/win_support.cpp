/*
 * Wraps Win32 calls for the tests in two styles: objects that undo their effect when they go out
 * of scope, and free functions that open, use and close a handle within one call. A test typically
 * creates a TempFolder and hands paths below it to the file functions; the destructor clears the
 * tree away. Failure to create a folder or write a file throws, while failure to open for reading
 * gives an empty result. ScopedEnv changes the environment of the whole process, so nested objects
 * for one variable must end in reverse order.
 */
#include "win_support.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "platform/utf16_win.h"

namespace lumerith::testing {

namespace fs = std::filesystem;

// The process id separates runs going on at once, the tick count a later process with a reused id,
// and the counter two calls within one tick.
std::wstring unique_name() {
    static std::atomic<unsigned> counter{0};
    return L"lumerith-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"-" +
           std::to_wstring(counter++);
}

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    // On success n leaves out the terminator; above MAX_PATH it is the size needed and base holds
    // no path.
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder");
    for (;;) {
        path_ = std::wstring(base, n) + unique_name();
        if (CreateDirectoryW(path_.c_str(), nullptr)) return;
        // Only a name already taken is worth another try; other errors would repeat forever.
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create a temporary folder");
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Windows refuses to delete read-only files, so attributes are reset before remove_all. Errors
    // go to ec because a destructor must not throw.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path_, ec);
}

std::string TempFolder::utf8() const { return to_utf8(path_); }

ScopedEnv::ScopedEnv(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
    std::wstring buf(32768, L'\0');
    // A return of 0 means either an empty or a missing variable. Clearing the last error first
    // lets the next lines tell them apart: empty is kept as "", missing leaves old_ without a
    // value.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name, buf.data(), static_cast<DWORD>(buf.size()));
    if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = buf.substr(0, n);
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD len =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = len && buffer ? std::wstring(buffer, len) : std::wstring();
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, and LocalFree is its
    // matching release.
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return to_utf8(text);
}

void write_bytes(const std::wstring& path, std::string_view bytes) {
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + to_utf8(path));
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + to_utf8(path));
}

std::optional<std::string> read_bytes(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

std::vector<std::wstring> list_names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return names;
}

bool is_directory(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would report a missing
    // path as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::optional<std::wstring> test_root(const wchar_t* variable) {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(variable, buf, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length copied; an empty variable
    // counts as not set.
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    return std::wstring(buf, n);
}

}  // namespace lumerith::testing
