"""The usual script: every PDF below a folder, get_text() of every page, count the keywords."""
import os
import sys

import fitz

folder, keywords = sys.argv[1], sys.argv[2:]
hits = 0
for root, _, names in os.walk(folder):
    for name in names:
        if not name.lower().endswith(".pdf"):
            continue
        with fitz.open(os.path.join(root, name)) as doc:
            for page in doc:
                text = page.get_text()
                hits += sum(text.count(k) for k in keywords)
print(hits)
