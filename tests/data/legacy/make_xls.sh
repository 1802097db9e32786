#!/bin/sh
# Writes the Excel 97-2003 fixtures of tests/data/legacy/, so the tests never
# need the programs that made them:
#   real_ja.xls   LibreOffice (headless) from ../real_ja.xlsx
#   mixed.xlsx    openpyxl: sheets, many and long shared strings, comments,
#                 numbers, dates and truth values; mixed.xls is LibreOffice's
#                 conversion of it, its twin
#   xlwt_ja.xls   xlwt, a BIFF8 writer of its own
# Run from anywhere: tests/data/legacy/make_xls.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/.." && pwd)
python=/usr/bin/python3
profile=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$profile" "$out"' EXIT INT TERM

convert() {  # convert <source .xlsx> <target name>
    soffice -env:UserInstallation="file://$profile" --headless --convert-to xls --outdir "$out" "$1" >/dev/null 2>&1
    mv "$out/$(basename "${1%.*}").xls" "$here/$2"
}

convert "$data/real_ja.xlsx" real_ja.xls

"$python" - "$here/mixed.xlsx" <<'PY'
import datetime, sys
from openpyxl import Workbook
from openpyxl.comments import Comment
wb = Workbook()
ws = wb.active
ws.title = "見積"
ws["A1"] = "見積書"
ws["B1"] = 125
ws["C1"] = datetime.date(2012, 5, 11)
ws["D1"] = True
ws["A2"] = "東京都の見積 " + "長い文章です。" * 1500  # longer than one record
ws["B2"] = "Zürich café"
ws["B2"].comment = Comment("見積を確認", "Sato")
ws["C3"].comment = Comment("空のセルの見積", "Sato")
for i in range(400):
    ws.cell(row=4 + i, column=1 + i % 3, value="品目%d 見積" % i)
data = wb.create_sheet("Data 2")
data["B2"] = "line one\nline two 見積"
hidden = wb.create_sheet("隠し")
hidden.sheet_state = "hidden"
hidden["A1"] = "見積 hidden"
wb.save(sys.argv[1])
PY
convert "$here/mixed.xlsx" mixed.xls

"$python" - "$here/xlwt_ja.xls" <<'PY'
import sys
import xlwt
wb = xlwt.Workbook(encoding="utf-8")
s = wb.add_sheet("売上")
s.write(0, 0, "りんご")
s.write(0, 1, 125)
s.write(1, 0, "Äpfel und Birnen")
s.write(2, 2, xlwt.Formula('"x"&"y"'))
s.write(3, 1, "みかん " * 50)
wb.add_sheet("Empty")
t = wb.add_sheet("第2")
t.write(5, 3, "りんご 第2")
wb.save(sys.argv[1])
PY
