"""The usual script: every workbook below a folder opened read-only, every cell's text searched."""
import os
import sys
import warnings

import openpyxl

warnings.simplefilter("ignore")
folder, keywords = sys.argv[1], sys.argv[2:]
hits = 0
for root, _, names in os.walk(folder):
    for name in names:
        if not name.lower().endswith(".xlsx"):
            continue
        wb = openpyxl.load_workbook(os.path.join(root, name), read_only=True)
        for ws in wb.worksheets:
            for row in ws.iter_rows(values_only=True):
                for value in row:
                    if isinstance(value, str):
                        hits += sum(value.count(k) for k in keywords)
        wb.close()
print(hits)
