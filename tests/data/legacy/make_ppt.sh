#!/bin/sh
# Writes the PowerPoint 97-2003 fixtures of this folder: the presentations that
# tests/formats/ppt_reader_test.cpp builds as .pptx, and tests/data/real_ja.pptx,
# each saved as .ppt by LibreOffice (headless). Run from the source tree with a
# build in build/ (or BUILD=...); `make test` needs only the files it writes.
# Most of each file's size is the thumbnail picture the office suite stores
# in its summary information.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../../../build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LUMERITH_WRITE_PPT_TWINS=$work "$build/tests/test_formats" --gtest_filter='PptReader.GivesTheRowsOfItsTwin' >/dev/null
cp "$here/../real_ja.pptx" "$work/"
for f in "$work"/*.pptx; do
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to ppt --outdir "$work/out" "$f" >/dev/null
done
cp "$work"/out/*.ppt "$here/"
