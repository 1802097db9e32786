#!/bin/sh
# xls2csv over every .xls of a folder, one call a file, as a user's loop would.
for f in "$1"/*.xls; do xls2csv "$f"; done >/dev/null 2>&1
exit 0
