# Every third-party library comes from the system's packages (scripts/install-deps.sh);
# on Windows from vcpkg (vcpkg.json) and a MuPDF built from source (docs/windows.md).
find_package(Threads REQUIRED)

if(WIN32)
  # MuPDF's own Visual Studio build leaves its static libraries (MuPDF and the
  # third-party code it bundles) in one folder; all of them are linked.
  set(MUPDF_ROOT "" CACHE PATH "MuPDF source tree, built with platform/win32/mupdf.sln")
  find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h PATHS ${MUPDF_ROOT}/include NO_DEFAULT_PATH REQUIRED)
  file(GLOB MUPDF_WIN_LIBS ${MUPDF_ROOT}/platform/win32/x64/Release/*.lib)
  if(NOT MUPDF_WIN_LIBS)
    message(FATAL_ERROR "No MuPDF libraries in ${MUPDF_ROOT}/platform/win32/x64/Release: build MuPDF first (docs/windows.md).")
  endif()
  add_library(mupdf_all INTERFACE)
  target_include_directories(mupdf_all SYSTEM INTERFACE ${MUPDF_INCLUDE_DIR})
  target_link_libraries(mupdf_all INTERFACE ${MUPDF_WIN_LIBS})

  find_package(libzip CONFIG REQUIRED)
  add_library(PkgConfig::LIBZIP ALIAS libzip::zip)

  # Character recognition: Tesseract and Leptonica from vcpkg.
  find_package(Tesseract CONFIG REQUIRED)
  add_library(ocr_all INTERFACE)
  target_link_libraries(ocr_all INTERFACE Tesseract::libtesseract)
else()
  find_package(PkgConfig REQUIRED)
  # MuPDF ships static archives only, and its pkg-config file is stale: link by hand.
  find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h REQUIRED)
  find_library(MUPDF_LIB       NAMES libmupdf.a mupdf REQUIRED)
  find_library(MUPDF_THIRD_LIB NAMES libmupdf-third.a mupdf-third REQUIRED)
  pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET
    freetype2 harfbuzz libopenjp2 jbig2dec libjpeg zlib gumbo mujs)
  add_library(mupdf_all INTERFACE)
  target_include_directories(mupdf_all SYSTEM INTERFACE ${MUPDF_INCLUDE_DIR})
  target_link_libraries(mupdf_all INTERFACE ${MUPDF_LIB} ${MUPDF_THIRD_LIB} PkgConfig::MUPDF_DEPS m)

  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

  # Character recognition: Tesseract and Leptonica (libtesseract-dev).
  pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
  add_library(ocr_all INTERFACE)
  target_link_libraries(ocr_all INTERFACE PkgConfig::TESSERACT)
endif()
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
# The text cache. CMake's own FindSQLite3 (SQLite::SQLite3): a cross build
# points SQLite3_INCLUDE_DIR and SQLite3_LIBRARY at a prefix of its own.
find_package(SQLite3 REQUIRED)

# libpq, the client of the shared index (docs/shared-index.md)
find_package(PostgreSQL REQUIRED)

# Qt Gui draws the overlay's watermark image, with or without the window.
if(LUMERITH_WITH_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
else()
  find_package(Qt6 REQUIRED COMPONENTS Core Gui)
endif()
if(NOT WIN32)
  # The installed fonts where no Windows fonts folder exists.
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
endif()
if(LUMERITH_WITH_TESTS)
  find_package(GTest REQUIRED)
endif()
if(LUMERITH_WITH_BENCH)
  find_package(benchmark REQUIRED)
endif()
