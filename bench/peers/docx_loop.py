"""The usual script: every Word document below a folder, every paragraph's text searched."""
import os
import sys

import docx

folder, keywords = sys.argv[1], sys.argv[2:]
hits = 0
for root, _, names in os.walk(folder):
    for name in names:
        if not name.lower().endswith(".docx"):
            continue
        for paragraph in docx.Document(os.path.join(root, name)).paragraphs:
            text = paragraph.text
            hits += sum(text.count(k) for k in keywords)
print(hits)
