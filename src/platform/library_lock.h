// One process-wide lock for setting up libraries whose set-up writes state
// shared by the whole process. MuPDF's context creation is one: it seeds a
// static random state, so no two threads may create contexts at the same
// moment, whichever part of the program creates them.
#pragma once

#include <mutex>

namespace lumerith {

inline std::mutex& library_setup_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace lumerith
