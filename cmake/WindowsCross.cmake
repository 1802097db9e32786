# The Windows cross build (preset windows-cross): the parts of the program that
# need no Qt, MuPDF or ICU, with their Windows tests. mingw-w64 on Debian has
# none of those three libraries; the whole program is built on Windows itself
# (docs/windows.md).
if(NOT WIN32)
  message(FATAL_ERROR "LUMERITH_CORE_ONLY is the Windows cross build: use `cmake --preset windows-cross`.")
endif()
message(NOTICE
  "Lumerith: Windows core build without Qt, MuPDF and ICU.\n"
  "  Built: src/text (the ICU-free part; lower case from the system), src/platform,\n"
  "         src/storage, src/printing, and tests/windows (run them with `make check-windows`).\n"
  "  Not built: search, results, ui, app, tools, benchmarks (they need Qt, MuPDF or ICU).")

# nlohmann/json is header-only: only its own folder goes on the include path,
# never the host's /usr/include as a whole.
find_path(LUMERITH_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(nlohmann_only ${PROJECT_BINARY_DIR}/nlohmann-only)
file(MAKE_DIRECTORY ${nlohmann_only})
file(CREATE_LINK ${LUMERITH_NLOHMANN_DIR}/nlohmann ${nlohmann_only}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${nlohmann_only})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

find_package(Threads REQUIRED)
include(${PROJECT_SOURCE_DIR}/cmake/Lumerith.cmake)

add_subdirectory(src/text)
add_subdirectory(src/platform)
add_subdirectory(src/storage)
add_subdirectory(src/printing)

if(LUMERITH_WITH_TESTS)
  # GoogleTest built for Windows from Debian's source package.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
