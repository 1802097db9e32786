#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the project needs.
# Idempotent: packages already present are skipped; apt-get update runs only when needed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # windows, images, fonts
  qt6-base-dev libgl-dev fonts-noto-cjk libfontconfig-dev
  # PDF (the static MuPDF package declares no dependencies of its own)
  libmupdf-dev libharfbuzz-dev libfreetype-dev libopenjp2-7-dev libjbig2dec0-dev
  libjpeg-dev libgumbo-dev libmujs-dev zlib1g-dev
  # Office containers, XML, JSON, Unicode
  libzip-dev nlohmann-json3-dev libicu-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev util-linux
  # sanitizer checks and fuzzing (make check, make fuzz): clang and its libFuzzer
  clang libclang-rt-14-dev
  # printing and opening files on Linux
  cups-client xdg-utils
  # a CUPS scheduler of the tests' own, with the filters that turn text into PDF
  cups-daemon cups-filters
  # the Windows code: cross-compiled, GoogleTest from source, tests run under Wine
  g++-mingw-w64-x86-64-posix googletest wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
