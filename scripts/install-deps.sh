#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the project needs.
# Idempotent: packages already present are skipped; apt-get update runs only when needed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # windows, images, fonts; Qt's own Japanese texts for its standard boxes and choosers
  qt6-base-dev libgl-dev fonts-noto-cjk libfontconfig-dev qt6-translations-l10n
  # a Japanese locale, in which the window tests check that the window still fits
  locales
  # PDF (the static MuPDF package declares no dependencies of its own)
  libmupdf-dev libharfbuzz-dev libfreetype-dev libopenjp2-7-dev libjbig2dec0-dev
  libjpeg-dev libgumbo-dev libmujs-dev zlib1g-dev
  # Office containers, XML, JSON, Unicode
  libzip-dev nlohmann-json3-dev libicu-dev
  # the text cache
  libsqlite3-dev
  # reading pages that are only a picture: the OCR engine and its Japanese
  # (horizontal and vertical) and English language data
  libtesseract-dev tesseract-ocr-jpn tesseract-ocr-jpn-vert tesseract-ocr-eng
  # the shared index's client, and a server of the tests' own
  libpq-dev postgresql
  # tests and benchmarks; the layout check of make test and make format
  libgtest-dev libgmock-dev libbenchmark-dev util-linux clang-format
  # sanitizer checks and fuzzing (make check, make fuzz): clang and its libFuzzer
  clang libclang-rt-14-dev
  # printing and opening files on Linux
  cups-client xdg-utils
  # a CUPS scheduler of the tests' own, with the filters that turn text into PDF
  cups-daemon cups-filters
  # a real X server with a window manager, and the tools that read its windows'
  # state, for the test that starts the program maximised; Qt's X11 platform plugin
  xvfb openbox x11-utils qt6-qpa-plugins
  # the window under Wine driven through XTEST (tests/windows/x_drive.c), and
  # the test authority of the Windows client's TLS server
  libx11-dev libxtst6 openssl
  # the Windows code: cross-compiled (zlib for the prebuilt libraries of
  # ../shared/winsdk), GoogleTest from source, tests run under Wine
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine64
  # the Windows installer (make windows-installer)
  nsis
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ja_JP.UTF-8, generated once: the locale of the program's users.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  echo "Generating the locale ja_JP.UTF-8"
  $SUDO localedef -i ja_JP -c -f UTF-8 -A /usr/share/locale/locale.alias ja_JP.UTF-8
fi
