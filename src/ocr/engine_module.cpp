// The engine's module, loaded at the first call that needs it. It is found
// by file name through the program's run path, which points at the folder
// the build or the installation puts it in.
#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "ocr/engine.h"

namespace lumerith::ocr {

namespace {
std::string load_failure(const char* module, const char* why) {
    return std::string("the OCR engine ") + module + " does not load: " + (why ? why : "no reason given");
}

const LumerithOcrTable* load(const char* module, std::string* why) {
    // Kept for the life of the process: its engines live in threads that end
    // after anything here could unload it.
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *why = load_failure(module, dlerror());
        return nullptr;
    }
    using Entry = const LumerithOcrTable* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "lumerith_ocr_table"));
    if (!entry) {
        *why = load_failure(module, dlerror());
        dlclose(handle);
        return nullptr;
    }
    const LumerithOcrTable* table = entry();
    if (!table || table->table_version != LUMERITH_OCR_TABLE_VERSION) {
        *why = load_failure(module, "it is of another version than this program");
        dlclose(handle);
        return nullptr;
    }
    return table;
}
}  // namespace

const LumerithOcrTable* engine_table(std::string* why, const char* module) {
    static std::atomic<const LumerithOcrTable*> loaded{nullptr};
    static std::mutex loading;
    const bool usual = std::string_view(module) == ENGINE_MODULE;
    if (usual)
        if (const LumerithOcrTable* t = loaded.load(std::memory_order_acquire)) return t;
    const std::lock_guard<std::mutex> held(loading);
    if (usual)
        if (const LumerithOcrTable* t = loaded.load(std::memory_order_acquire)) return t;
    const LumerithOcrTable* table = load(module, why);
    if (usual && table) loaded.store(table, std::memory_order_release);
    return table;
}

}  // namespace lumerith::ocr
