// Memory taken from the system in whole pages, for stores of many rows that
// must give all of it back at once when they are emptied: a heap keeps what
// it is given back for its next allocations, and the process stays as large
// as it ever was.
#pragma once

#include <cstddef>

namespace lumerith {

// `bytes` (a multiple of page_size) of zeroed memory straight from the
// system; throws std::bad_alloc when there is none.
void* map_pages(std::size_t bytes);
// Gives back to the system what map_pages returned, with the same size.
void unmap_pages(void* pages, std::size_t bytes) noexcept;
// The system's page size.
std::size_t page_size() noexcept;

// Gives back to the system what the heap holds free, once a large amount has
// just been freed.
void return_free_heap() noexcept;

}  // namespace lumerith
