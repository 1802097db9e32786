// Work to do when a thread ends: giving back what it kept for itself.
#pragma once

namespace lumerith {

// Calls fn(arg) when the calling thread ends, the last registered first. The
// call must not use thread_local variables: with mingw-w64 a thread's
// thread_local storage is gone by then, which is also why C++ thread_local
// objects with destructors are not used for this.
void at_thread_exit(void (*fn)(void*), void* arg);

}  // namespace lumerith
