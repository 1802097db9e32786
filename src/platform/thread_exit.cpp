#include "platform/thread_exit.h"

#include <cstdlib>
#include <utility>
#include <vector>

#ifdef __MINGW32__
#include <pthread.h>
#endif

namespace lumerith {

namespace {
using Exit = std::pair<void (*)(void*), void*>;

void run_all(std::vector<Exit>& exits) {
    while (!exits.empty()) {
        const Exit e = exits.back();
        exits.pop_back();
        e.first(e.second);
    }
}
}  // namespace

#ifdef __MINGW32__
// mingw-w64 frees a thread's thread_local storage before it runs the
// destructors of its thread_local objects, which then work on freed memory.
// A thread key's destructor gets its value as an argument and needs no
// thread_local storage.
namespace {
void run_key(void* p) {
    auto* exits = static_cast<std::vector<Exit>*>(p);
    run_all(*exits);
    delete exits;
}
pthread_key_t exit_key() {
    static const pthread_key_t key = [] {
        pthread_key_t k;
        if (pthread_key_create(&k, run_key) != 0) std::abort();
        return k;
    }();
    return key;
}
}  // namespace

void at_thread_exit(void (*fn)(void*), void* arg) {
    auto* exits = static_cast<std::vector<Exit>*>(pthread_getspecific(exit_key()));
    if (!exits) {
        exits = new std::vector<Exit>;
        pthread_setspecific(exit_key(), exits);
    }
    exits->emplace_back(fn, arg);
}
#else
namespace {
struct Exits {
    std::vector<Exit> list;
    ~Exits() { run_all(list); }
};
thread_local Exits this_thread_exits;
}  // namespace

void at_thread_exit(void (*fn)(void*), void* arg) { this_thread_exits.list.emplace_back(fn, arg); }
#endif

}  // namespace lumerith
