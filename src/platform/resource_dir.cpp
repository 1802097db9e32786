/*
 * Chooses the resource folder at compile time, depending on whether LUMERITH_PACKAGED is defined.
 */
#include "platform/env.h"

namespace lumerith {

std::string resource_dir() {
#ifdef LUMERITH_PACKAGED
    return executable_dir();
#else
    return current_dir();
#endif
}

}  // namespace lumerith
