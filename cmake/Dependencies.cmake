# Every third-party library comes from the system's packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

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
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)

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
