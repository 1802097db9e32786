/*
 * Hands out memory as anonymous private mappings, which the kernel zeroes and takes back whole on
 * unmapping, apart from the malloc heap.
 */
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "platform/page_memory.h"

namespace lumerith {

void* map_pages(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, which is not null.
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void unmap_pages(void* pages, std::size_t bytes) noexcept {
    if (pages) ::munmap(pages, bytes);
}

std::size_t page_size() noexcept {
    // Asked once, then cached; 4096 stands in when sysconf fails.
    static const std::size_t size = [] {
        const long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
    }();
    return size;
}

void return_free_heap() noexcept {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace lumerith
