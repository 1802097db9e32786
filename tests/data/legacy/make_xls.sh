#!/bin/sh
# Writes the Excel 97-2003 fixtures of tests/data/legacy/ with LibreOffice
# (headless), so the tests never need it. Run from anywhere:
#   tests/data/legacy/make_xls.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
profile=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$profile" "$out"' EXIT INT TERM

convert() {  # convert <source .xlsx> <target name>
    soffice -env:UserInstallation="file://$profile" --headless --convert-to xls --outdir "$out" "$1" >/dev/null 2>&1
    mv "$out/$(basename "${1%.*}").xls" "$here/$2"
}

convert "$data/real_ja.xlsx" real_ja.xls
