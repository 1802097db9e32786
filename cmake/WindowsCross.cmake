# The Windows cross build (preset windows-cross, `make check-windows`): every
# library, lumerith.exe, lumerith-search.exe, lumerith-stamp.exe and every
# test, built with mingw-w64 against the prebuilt Windows libraries in
# LUMERITH_WINSDK (ICU, MuPDF and its third-party code, libzip, SQLite, libpq,
# Qt 6), with zlib from Debian's mingw-w64 package (docs/windows.md).
if(NOT WIN32)
  message(FATAL_ERROR "LUMERITH_WINDOWS_CROSS is the Windows cross build: use `cmake --preset windows-cross`.")
endif()

# The prefix sits in shared/ beside the checkout. A clone made elsewhere from
# such a checkout (CI clones into a temporary folder) finds it beside the
# checkout it was cloned from.
set(winsdk_default "${PROJECT_SOURCE_DIR}/../shared/winsdk/mingw64")
if(NOT EXISTS "${winsdk_default}")
  find_package(Git QUIET)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" config --get remote.origin.url
                    OUTPUT_VARIABLE origin OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(origin AND IS_DIRECTORY "${origin}" AND EXISTS "${origin}/../shared/winsdk/mingw64")
      set(winsdk_default "${origin}/../shared/winsdk/mingw64")
    endif()
  endif()
endif()
set(LUMERITH_WINSDK "${winsdk_default}" CACHE PATH
  "Prefix of the Windows builds of ICU, MuPDF, libzip and SQLite (x86_64-w64-mingw32)")
get_filename_component(LUMERITH_WINSDK "${LUMERITH_WINSDK}" ABSOLUTE)
set(winsdk_needed
  include/mupdf/fitz.h include/unicode/ucnv.h include/zip.h include/sqlite3.h include/libpq-fe.h
  lib/libmupdf.a lib/libmupdf-third.a lib/libharfbuzz.a lib/libfreetype.a lib/libjbig2dec.a
  lib/libopenjp2.a lib/libjpeg.a lib/libzip.a lib/libsqlite3.a lib/libpq.a
  lib/libicuuc.dll.a lib/libicuin.dll.a lib/libicudt.dll.a
  lib/cmake/Qt6/Qt6Config.cmake lib/cmake/Qt6Core/Qt6CoreConfig.cmake lib/cmake/Qt6Gui/Qt6GuiConfig.cmake
  lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake
  bin/icuuc72.dll bin/icuin72.dll bin/icudt72.dll bin/libwinpthread-1.dll bin/libpq.dll
  bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll
  plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll plugins/platforms/qminimal.dll
  plugins/styles/qwindowsvistastyle.dll
  plugins/imageformats/qgif.dll plugins/imageformats/qico.dll plugins/imageformats/qjpeg.dll)
set(winsdk_missing)
foreach(f ${winsdk_needed})
  if(NOT EXISTS "${LUMERITH_WINSDK}/${f}")
    list(APPEND winsdk_missing ${f})
  endif()
endforeach()
if(winsdk_missing)
  list(JOIN winsdk_missing "\n    " winsdk_missing_text)
  message(FATAL_ERROR
    "The Windows libraries are not in LUMERITH_WINSDK=${LUMERITH_WINSDK}.\n"
    "  Missing:\n    ${winsdk_missing_text}\n"
    "  The Windows build needs that prefix (../shared/winsdk/mingw64 beside the checkout or beside the one it was cloned from, "
    "or -DLUMERITH_WINSDK=<folder>).")
endif()
find_file(LUMERITH_MINGW_ZLIB libz.a PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT LUMERITH_MINGW_ZLIB)
  message(FATAL_ERROR "No zlib for mingw-w64 (/usr/x86_64-w64-mingw32/lib/libz.a): install libz-mingw-w64-dev (scripts/install-deps.sh).")
endif()
# Qt's DLLs use the shared C++ runtime: every program here links it the same
# way, so that a process holds one, and it is shipped beside them.
set(mingw_runtime_dir /usr/lib/gcc/${LUMERITH_MINGW}/12-posix)
set(LUMERITH_MINGW_RUNTIME ${mingw_runtime_dir}/libstdc++-6.dll ${mingw_runtime_dir}/libgcc_s_seh-1.dll)
foreach(f ${LUMERITH_MINGW_RUNTIME})
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "No ${f}: install g++-mingw-w64-x86-64-posix (scripts/install-deps.sh).")
  endif()
endforeach()
# Qt's Japanese texts: the translation files are the same on every system, and
# the prefix has none; Debian's Qt of the same version gives them.
set(LUMERITH_QTBASE_JA /usr/share/qt6/translations/qtbase_ja.qm CACHE FILEPATH
  "qtbase_ja.qm of Qt 6.4 (Debian's qt6-translations-l10n)")
if(NOT EXISTS "${LUMERITH_QTBASE_JA}")
  message(FATAL_ERROR "No ${LUMERITH_QTBASE_JA}: install qt6-translations-l10n (scripts/install-deps.sh).")
endif()
# The OCR engine's language data: the same files on every system; Debian's
# packages give them, and they go beside the programs in tessdata\.
set(LUMERITH_TESSDATA /usr/share/tesseract-ocr/5/tessdata CACHE PATH
  "Folder with jpn.traineddata, jpn_vert.traineddata and eng.traineddata (Debian's tesseract-ocr-jpn, -jpn-vert, -eng)")
set(LUMERITH_TESSDATA_FILES)
foreach(lang jpn jpn_vert eng)
  if(NOT EXISTS "${LUMERITH_TESSDATA}/${lang}.traineddata")
    message(FATAL_ERROR "No ${LUMERITH_TESSDATA}/${lang}.traineddata: install tesseract-ocr-jpn, "
      "tesseract-ocr-jpn-vert and tesseract-ocr-eng (scripts/install-deps.sh).")
  endif()
  list(APPEND LUMERITH_TESSDATA_FILES ${LUMERITH_TESSDATA}/${lang}.traineddata)
endforeach()
# The window icon is drawn at build time by a program of the Linux build
# (tools/make-icon), which runs here as it is; its drawing is the same.
set(LUMERITH_HOST_MAKE_ICON "${PROJECT_SOURCE_DIR}/build/tools/lumerith-make-icon" CACHE FILEPATH
  "lumerith-make-icon of the Linux build, which draws the window icon")
if(NOT EXISTS "${LUMERITH_HOST_MAKE_ICON}")
  message(FATAL_ERROR "No ${LUMERITH_HOST_MAKE_ICON}: build the Linux program first "
    "(make build, or -DLUMERITH_HOST_MAKE_ICON=<the Linux build's tools/lumerith-make-icon>).")
endif()
message(STATUS "Lumerith: Windows build against ${LUMERITH_WINSDK}")

# Every executable and the DLLs they load in one folder, so that the tests
# start under Wine as they would on Windows.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
# The DLLs every program loads; the ones only the window and the stamp load
# (Qt), and Qt's plugins, which it looks for in folders beside the program.
set(LUMERITH_RUNTIME_DLLS
  ${LUMERITH_WINSDK}/bin/icuuc72.dll ${LUMERITH_WINSDK}/bin/icuin72.dll
  ${LUMERITH_WINSDK}/bin/icudt72.dll ${LUMERITH_WINSDK}/bin/libwinpthread-1.dll
  ${LUMERITH_WINSDK}/bin/libpq.dll ${LUMERITH_MINGW_RUNTIME})
set(LUMERITH_QT_DLLS
  ${LUMERITH_WINSDK}/bin/Qt6Core.dll ${LUMERITH_WINSDK}/bin/Qt6Gui.dll ${LUMERITH_WINSDK}/bin/Qt6Widgets.dll)
set(LUMERITH_QT_PLUGINS platforms/qwindows.dll platforms/qoffscreen.dll platforms/qminimal.dll
  styles/qwindowsvistastyle.dll imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll)
file(COPY ${LUMERITH_RUNTIME_DLLS} ${LUMERITH_QT_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
foreach(plugin ${LUMERITH_QT_PLUGINS})
  get_filename_component(plugin_dir ${plugin} DIRECTORY)
  file(COPY ${LUMERITH_WINSDK}/plugins/${plugin} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${plugin_dir})
endforeach()
file(COPY ${LUMERITH_QTBASE_JA} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/translations)
# The tests under Wine find the language data where users' programs do.
file(COPY ${LUMERITH_TESSDATA_FILES} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/tessdata)

# Optimised, no debug information, no LTO: the build stays quick on CI.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

function(lumerith_winsdk_static name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${file})
endfunction()

# ICU: DLLs with import libraries.
foreach(part uc in dt)
  add_library(lumerith_icu_${part} SHARED IMPORTED GLOBAL)
  set_target_properties(lumerith_icu_${part} PROPERTIES
    IMPORTED_IMPLIB ${LUMERITH_WINSDK}/lib/libicu${part}.dll.a
    IMPORTED_LOCATION ${LUMERITH_WINSDK}/bin/icu${part}72.dll
    INTERFACE_INCLUDE_DIRECTORIES ${LUMERITH_WINSDK}/include)
endforeach()
add_library(ICU::uc ALIAS lumerith_icu_uc)
add_library(ICU::i18n ALIAS lumerith_icu_in)
add_library(ICU::data ALIAS lumerith_icu_dt)

# MuPDF and the third-party code it is built with; zlib last.
lumerith_winsdk_static(lumerith_zlib ${LUMERITH_MINGW_ZLIB})
add_library(mupdf_all INTERFACE)
target_include_directories(mupdf_all SYSTEM INTERFACE ${LUMERITH_WINSDK}/include)
target_link_libraries(mupdf_all INTERFACE
  ${LUMERITH_WINSDK}/lib/libmupdf.a ${LUMERITH_WINSDK}/lib/libmupdf-third.a
  ${LUMERITH_WINSDK}/lib/libharfbuzz.a ${LUMERITH_WINSDK}/lib/libfreetype.a
  ${LUMERITH_WINSDK}/lib/libjbig2dec.a ${LUMERITH_WINSDK}/lib/libopenjp2.a
  ${LUMERITH_WINSDK}/lib/libjpeg.a lumerith_zlib
  # Once more as a plain item, which CMake never drops as a repeat: with Qt's
  # libraries in a link line the target's one mention can land before MuPDF.
  -l:libz.a)

# Character recognition: Tesseract and Leptonica, static; Tesseract needs
# Winsock for its (unused) network reading.
add_library(ocr_all INTERFACE)
target_include_directories(ocr_all SYSTEM INTERFACE ${LUMERITH_WINSDK}/include ${LUMERITH_WINSDK}/include/leptonica)
target_link_libraries(ocr_all INTERFACE
  ${LUMERITH_WINSDK}/lib/libtesseract.a ${LUMERITH_WINSDK}/lib/libleptonica-1.82.0.a ws2_32)

lumerith_winsdk_static(lumerith_libzip ${LUMERITH_WINSDK}/lib/libzip.a)
set_target_properties(lumerith_libzip PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${LUMERITH_WINSDK}/include
  INTERFACE_LINK_LIBRARIES "lumerith_zlib;advapi32")
add_library(PkgConfig::LIBZIP ALIAS lumerith_libzip)

# SQLite for the text cache (static, threadsafe, FTS5): CMake's own
# FindSQLite3 makes SQLite::SQLite3 from the prefix's files.
set(SQLite3_INCLUDE_DIR ${LUMERITH_WINSDK}/include CACHE PATH "sqlite3.h of the Windows build")
set(SQLite3_LIBRARY ${LUMERITH_WINSDK}/lib/libsqlite3.a CACHE FILEPATH "SQLite of the Windows build")
find_package(SQLite3 REQUIRED)

# libpq for the shared index: a DLL (OpenSSL inside) with its import library.
add_library(lumerith_libpq SHARED IMPORTED GLOBAL)
set_target_properties(lumerith_libpq PROPERTIES
  IMPORTED_IMPLIB ${LUMERITH_WINSDK}/lib/libpq.a
  IMPORTED_LOCATION ${LUMERITH_WINSDK}/bin/libpq.dll
  INTERFACE_INCLUDE_DIRECTORIES ${LUMERITH_WINSDK}/include
  INTERFACE_LINK_LIBRARIES ws2_32)  # the shared index waits on libpq's socket
add_library(PostgreSQL::PostgreSQL ALIAS lumerith_libpq)

# Qt 6 of the prefix; moc, rcc and uic are the host's (QT_HOST_PATH).
list(APPEND CMAKE_FIND_ROOT_PATH ${LUMERITH_WINSDK})
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr CACHE PATH "Where the host's Qt 6 tools are")
endif()
set(Qt6_DIR ${LUMERITH_WINSDK}/lib/cmake/Qt6 CACHE PATH "Qt 6 of the Windows prefix" FORCE)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)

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

add_subdirectory(src)
add_subdirectory(tools)

# `make windows-zip` and `make windows-installer`: the three programs, every
# DLL they load, Qt's plugins and Japanese texts, the OCR language data, the
# icon and a README in Japanese, staged in one folder; the zip holds that folder, the installer
# (NSIS, packaging/windows/lumerith.nsi) its files. Both stay in the build
# folder.
set(package_name lumerith-${PROJECT_VERSION}-windows-x64)
set(package_stage ${PROJECT_BINARY_DIR}/package-stage/${package_name})
set(package_copy_plugins)
foreach(plugin ${LUMERITH_QT_PLUGINS})
  get_filename_component(plugin_dir ${plugin} DIRECTORY)
  list(APPEND package_copy_plugins
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_stage}/${plugin_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${LUMERITH_WINSDK}/plugins/${plugin} ${package_stage}/${plugin_dir})
endforeach()
set(package_programs lumerith lumerith-search lumerith-stamp)
add_custom_command(OUTPUT ${package_stage}/lumerith.exe
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_stage}/translations ${package_stage}/tessdata
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:lumerith> $<TARGET_FILE:lumerith-search> $<TARGET_FILE:lumerith-stamp>
    ${LUMERITH_RUNTIME_DLLS} ${LUMERITH_QT_DLLS} ${PROJECT_BINARY_DIR}/search_text_icon.ico
    ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${package_stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${LUMERITH_QTBASE_JA} ${package_stage}/translations
  COMMAND ${CMAKE_COMMAND} -E copy ${LUMERITH_TESSDATA_FILES} ${package_stage}/tessdata
  ${package_copy_plugins}
  COMMAND ${CMAKE_STRIP} ${package_stage}/lumerith.exe ${package_stage}/lumerith-search.exe ${package_stage}/lumerith-stamp.exe
    ${package_stage}/libstdc++-6.dll ${package_stage}/libgcc_s_seh-1.dll
  DEPENDS ${package_programs} lumerith_icon ${LUMERITH_RUNTIME_DLLS} ${LUMERITH_QT_DLLS} ${LUMERITH_QTBASE_JA}
    ${LUMERITH_TESSDATA_FILES}
    ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
  COMMENT "Staging ${package_name}"
  VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${package_name}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -f ${PROJECT_BINARY_DIR}/${package_name}.zip
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/package-stage
    ${CMAKE_COMMAND} -E tar cf ${PROJECT_BINARY_DIR}/${package_name}.zip --format=zip ${package_name}
  DEPENDS ${package_stage}/lumerith.exe
  COMMENT "Packing ${package_name}.zip"
  VERBATIM)
add_custom_target(windows_zip DEPENDS ${PROJECT_BINARY_DIR}/${package_name}.zip)

find_program(LUMERITH_MAKENSIS makensis)
set(installer ${PROJECT_BINARY_DIR}/lumerith-${PROJECT_VERSION}-setup.exe)
if(LUMERITH_MAKENSIS)
  add_custom_command(OUTPUT ${installer}
    COMMAND ${LUMERITH_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DSTAGE=${package_stage}
      -DOUTFILE=${installer} ${PROJECT_SOURCE_DIR}/packaging/windows/lumerith.nsi
    DEPENDS ${package_stage}/lumerith.exe ${PROJECT_SOURCE_DIR}/packaging/windows/lumerith.nsi
    COMMENT "Building lumerith-${PROJECT_VERSION}-setup.exe"
    VERBATIM)
  add_custom_target(windows_installer DEPENDS ${installer})
else()
  add_custom_target(windows_installer
    COMMAND ${CMAKE_COMMAND} -E echo "makensis is missing: install nsis (scripts/install-deps.sh)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()

if(LUMERITH_WITH_TESTS)
  # GoogleTest built for Windows from Debian's source package.
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  enable_testing()
  add_subdirectory(tests)
endif()

# A program without Qt links the C and C++ runtimes in and runs from any
# folder with only the DLLs of its libraries (ICU, libpq) beside it; a program
# with Qt shares Qt's runtime DLLs.
function(lumerith_link_runtime_statically dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(NOT libs MATCHES "lumerith_(app|overlay|ui)|Qt6::")
        target_link_options(${t} PRIVATE -static)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    lumerith_link_runtime_statically(${sub})
  endforeach()
endfunction()
lumerith_link_runtime_statically(${PROJECT_SOURCE_DIR})
