/*
 * Hands out memory with VirtualAlloc, reserved and committed in one call and zeroed by the system,
 * apart from the C runtime heap.
 */
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <malloc.h>

#include <new>

#include "platform/page_memory.h"

namespace lumerith {

void* map_pages(std::size_t bytes) {
    void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!p) throw std::bad_alloc();
    return p;
}

void unmap_pages(void* pages, std::size_t) noexcept {
    // MEM_RELEASE requires a size of 0 and frees the whole reservation, so the byte count goes
    // unused.
    if (pages) VirtualFree(pages, 0, MEM_RELEASE);
}

std::size_t page_size() noexcept {
    static const std::size_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return size;
}

void return_free_heap() noexcept { _heapmin(); }

}  // namespace lumerith
