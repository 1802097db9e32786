# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, so that std::thread and std::mutex work). Used by the preset
# windows-cross; `make check-windows` runs the tests it builds under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMERITH_MINGW x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${LUMERITH_MINGW}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${LUMERITH_MINGW}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${LUMERITH_MINGW}-windres)

# Headers and libraries come from the mingw-w64 tree only, never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMERITH_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime is linked as a DLL, as Qt's DLLs link it: one runtime in
# every process (cmake/WindowsCross.cmake ships the DLLs beside the programs).

# CTest starts the test executables through Wine (Debian's wine64 lives
# outside PATH).
find_program(LUMERITH_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LUMERITH_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMERITH_WINE64})
endif()
