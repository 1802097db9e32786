# Writes the Excel 97-2003 group of the bench corpus with xlwt (a BIFF8
# writer): workbooks of a few sheets of Japanese and English text cells and
# numbers, "見積" in about one cell in forty.
#   make_xls.py OUT_DIR FILES SEED
import random
import sys

import xlwt

out, files, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(seed)
ja = ["報告", "会議", "資料", "予算", "顧客", "契約", "確認", "担当", "部門", "計画", "売上", "在庫", "発注", "納期"]
en = ["report", "meeting", "budget", "customer", "contract", "review", "order", "delivery", "quality", "plan"]
for n in range(files):
    wb = xlwt.Workbook(encoding="utf-8")
    for s in range(rnd.randint(1, 4)):
        ws = wb.add_sheet(f"シート{s + 1}")
        for r in range(rnd.randint(200, 1500)):
            for c in range(6):
                if c == 0 or rnd.random() < 0.3:
                    ws.write(r, c, rnd.randint(1, 100000))
                else:
                    words = [rnd.choice(ja) if rnd.random() < 0.6 else rnd.choice(en) for _ in range(rnd.randint(1, 6))]
                    if rnd.random() < 0.025:
                        words.insert(rnd.randint(0, len(words)), "見積")
                    ws.write(r, c, " ".join(words) + f" {r}")
    wb.save(f"{out}/book{n:04d}.xls")
