#!/usr/bin/env bash
# Installs the tools that `make bench-peers` compares Lumerith with, all from
# Debian, and what draws the chart. Kept apart from install-deps.sh: building
# and testing never need them. Idempotent.
set -euo pipefail

PACKAGES=(hyperfine time pdfgrep ripgrep python3-fitz python3-openpyxl python3-docx python3-matplotlib catdoc python3-xlwt
  antiword libreoffice-writer-nogui)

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
