"""Turns one bench-peers run into docs/benchmarks.md and docs/benchmarks.png.

Every figure is a ratio of two timings taken in the same run, so that runs on
other machines compare; the absolute times are listed for reference only.
"""
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

out_dir, docs_dir = sys.argv[1], sys.argv[2]


def load(name):
    with open(os.path.join(out_dir, name + ".json"), encoding="utf-8") as f:
        results = json.load(f)["results"]
    times = {r["command"]: r for r in results}
    rss = {}
    with open(os.path.join(out_dir, name + ".rss"), encoding="utf-8") as f:
        for line in f:
            label, _, kb = line.rstrip("\n").partition("\t")
            rss[label] = int(kb) / 1024 if kb.strip().isdigit() else float("nan")
    return times, rss


sets = {s: load(s) for s in ("pdf", "xlsx", "xls", "docx", "doc", "text", "rows", "big", "all")}


def t(s, name):
    return sets[s][0][name]["mean"]


def m(s, name):
    return sets[s][1][name]


with open(os.path.join(out_dir, "machine.txt"), encoding="utf-8") as f:
    machine = f.read().strip()

goals = []  # (format, measure, value text, goal text, met)

# No command here is held to some processors: each may use every core the
# machine has, with as many threads as it starts.
ncpu = os.cpu_count()


def threads(name):
    """How many threads a command of this run reads with."""
    words = name.replace(",", " ").split()
    if name.startswith("lumerith"):
        return f"--jobs {words[words.index('--jobs') + 1]}" if "--jobs" in words else f"--jobs {ncpu} (default)"
    if name.startswith("rg"):
        return "1 (-j1)" if "-j1" in words else f"{ncpu} (default)"
    return "1"


def goal(fmt, measure, value, text, target, met):
    goals.append((fmt, measure, text.format(value), target, "yes" if met else "**no**"))


def cpu(s, name):
    r = sets[s][0][name]
    return r["user"] + r["system"]


r = t("pdf", "lumerith") / t("pdf", "PyMuPDF get_text loop")
goal("PDF", "time / PyMuPDF loop, all threads", r, "{:.2f}×", "≤ 0.55×", r <= 0.55)
r = cpu("pdf", "lumerith --jobs 2") / cpu("pdf", "lumerith --jobs 1")
goal("PDF", "CPU of --jobs 2 / --jobs 1", r, "{:.2f}×", "≤ 1.10×", r <= 1.10)
r = t("pdf", "lumerith --jobs 2") / t("pdf", "lumerith --jobs 1")
goal("PDF", "time of --jobs 2 / --jobs 1 (idle machine; see the load)", r, "{:.2f}×", "≤ 0.60×", r <= 0.60)
r = t("pdf", "lumerith --jobs 1") / t("pdf", "PyMuPDF get_text loop")
goal("PDF", "time / PyMuPDF loop, --jobs 1", r, "{:.2f}×", "≤ 1.0×", r <= 1.0)
r = t("xlsx", "openpyxl read-only") / t("xlsx", "lumerith")
goal("Excel", "faster than openpyxl read-only", r, "{:.1f}×", "≥ 30×", r >= 30)
r = m("xlsx", "lumerith")
goal("Excel", "peak memory", r, "{:.0f} MB", "≤ 64 MB", r <= 64)
r = t("xls", "xls2csv loop") / t("xls", "lumerith")
goal("Excel 97-2003", "faster than an xls2csv loop", r, "{:.1f}×", "≥ 20×", r >= 20)
r = m("xls", "lumerith")
goal("Excel 97-2003", "peak memory", r, "{:.0f} MB", "≤ 64 MB", r <= 64)
r = t("docx", "python-docx") / t("docx", "lumerith")
goal("Word", "faster than python-docx", r, "{:.1f}×", "≥ 25×", r >= 25)
r = t("text", "lumerith") / t("text", "rg -c")
goal("plain text", "time / rg -c", r, "{:.2f}×", "≤ 4×", r <= 4)
r = m("text", "lumerith")
goal("plain text", "peak memory", r, "{:.0f} MB", "≤ 64 MB", r <= 64)
r = t("text", "lumerith, 社外秘 検索 invoice") / t("text", "rg -n, 社外秘 検索 invoice")
goal("plain text", "社外秘 検索 invoice: time / rg -n", r, "{:.2f}×", "≤ 2.0×", r <= 2.0)
r = m("text", "lumerith, 社外秘 検索 invoice")
goal("plain text", "社外秘 検索 invoice: peak memory", r, "{:.0f} MB", "≤ 64 MB", r <= 64)
r = t("rows", "lumerith, 社外秘 検索 invoice") / t("rows", "rg -n, 社外秘 検索 invoice")
goal("many rows", "社外秘 検索 invoice: time / rg -n", r, "{:.2f}×", "≤ 2.0×", r <= 2.0)
r = m("rows", "lumerith, 社外秘 検索 invoice")
goal("many rows", "社外秘 検索 invoice: peak memory", r, "{:.0f} MB", "≤ 64 MB", r <= 64)
B3 = "lumerith, 社外秘 検索 invoice"
r = t("big", B3 + ", --jobs 1") / t("big", "rg -j1 -n, 社外秘 検索 invoice")
goal("big file", "社外秘 検索 invoice, --jobs 1: time / rg -j1 -n", r, "{:.2f}×", "≤ 2.0×", r <= 2.0)
r = t("big", B3) / t("big", "rg -n, 社外秘 検索 invoice")
goal("big file", "社外秘 検索 invoice, all threads: time / rg -n", r, "{:.2f}×", "≤ 2.0×", r <= 2.0)
r = t("big", B3 + ", --jobs 1") / t("big", "lumerith, 社外秘, --jobs 1")
goal("big file", "3 keywords / 1 keyword, --jobs 1", r, "{:.2f}×", "≤ 1.5×", r <= 1.5)
r = t("big", B3) / t("big", "lumerith, 社外秘")
goal("big file", "3 keywords / 1 keyword, all threads", r, "{:.2f}×", "≤ 1.5×", r <= 1.5)
r = t("doc", "antiword") / t("doc", "lumerith")
goal("Word 97-2003", "faster than antiword", r, "{:.1f}×", "≥ 10×", r >= 10)
r = max(m("doc", n) for n in sets["doc"][1] if n.startswith("lumerith"))
goal("Word 97-2003", "peak memory", r, "{:.0f} MB", "≤ 64 MB", r <= 64)
r = max(m("big", n) for n in sets["big"][1] if n.startswith("lumerith"))
goal("big file", "peak memory", r, "{:.0f} MB", "≤ 64 MB", r <= 64)
r = t("all", "lumerith, 3 keywords, -i --ignore-width --ignore-kana") / t("all", "lumerith, 3 keywords")
goal("all formats", "3 keywords ignoring case, width and kana / exact", r, "{:.2f}×", "≤ 1.5×", r <= 1.5)
for s, label in (("text", "plain text"), ("xlsx", "Excel")):
    r = t(s, "lumerith, 3 keywords") / t(s, "lumerith")
    goal(label, "3 keywords / 1 keyword", r, "{:.2f}×", "≤ 1.15×", r <= 1.15)
    r = t(s, "lumerith, 3 keywords, --jobs 1") / t(s, "lumerith --jobs 1")
    goal(label, "3 keywords / 1 keyword, --jobs 1", r, "{:.2f}×", "≤ 1.15×", r <= 1.15)
    r = m(s, "lumerith, 3 keywords") / m(s, "lumerith")
    goal(label, "3 keywords' memory / 1 keyword's", r, "{:.2f}×", "same", r <= 1.15)

names = {"pdf": "PDF", "xlsx": "Excel", "xls": "Excel 97-2003", "docx": "Word", "doc": "Word 97-2003", "text": "plain text", "rows": "many rows",
         "big": "big file", "all": "all formats"}
lines = [
    "# Benchmarks",
    "",
    "`make bench-peers` writes a mixed corpus from a fixed seed (bench/make_corpus.cpp: PDFs with",
    "Japanese and English text made with MuPDF, workbooks, Word documents and presentations made",
    "with libzip, text files in UTF-8 and code page 932), then times `lumerith-search` beside the",
    "tools people use for the same job, all from Debian, in one run: hyperfine for the times (one",
    "warm-up, so every tool reads from the page cache), GNU time for peak memory. The keyword is",
    "見積; \"3 keywords\" is `見積 invoice 請求` (mode OR). For plain text, `社外秘 検索 invoice`, with",
    "many hits, stands beside `rg -n -e 社外秘 -e 検索 -e invoice`: both write every matching line.",
    "\"Many rows\" is one text file of 400,000 lines, 350,000 of them with a hit, searched the same way:",
    "every row waits for its file's total, so this shows whether rows pile up in memory.",
    "\"Big file\" is one text file of about 200 MB with a hit on about one line in five, searched",
    "for the same three keywords and for 社外秘 alone, at one thread (beside `rg -j1 -n`) and at all.",
    "",
    "Every figure below is a ratio of two timings of the same run. The machine is shared with",
    "other builds: the load is noted. On a busy machine a process gets less than its cores, so",
    "the gain of several threads shows least there; the CPU column (user + system time) shows",
    "the work itself, whatever the load.",
    "",
    "```",
    machine,
    "```",
    "",
    "## Goals",
    "",
    "| format | measure | this run | goal | met |",
    "|---|---|---|---|---|",
]
for g in goals:
    lines.append("| " + " | ".join(g) + " |")
lines += ["", "![Time per format, relative to the fastest peer](benchmarks.png)", "", "## All timings", ""]
for s in ("pdf", "xlsx", "xls", "docx", "doc", "text", "rows", "big", "all"):
    times, rss = sets[s]
    lines += [f"### {names[s]}", "",
              f"| command | mean | ± | CPU (user + system) | peak memory | threads (cores: any of {ncpu}) |",
              "|---|---|---|---|---|---|"]
    for name, r in times.items():
        cpu = r["user"] + r["system"]
        lines.append(f"| {name} | {r['mean']:.3f} s | {r['stddev'] or 0:.3f} | {cpu:.3f} s | "
                     f"{rss.get(name, float('nan')):.0f} MB | {threads(name)} |")
    lines.append("")
lines += [
    "The peers: `pdfgrep -r -c`; a PyMuPDF loop calling `get_text()` on every page",
    "(bench/peers/pymupdf_loop.py); openpyxl in read-only mode over every cell",
    "(openpyxl_loop.py); `xls2csv` (catdoc) called on each .xls of a folder written by xlwt",
    "(bench/peers/make_xls.py, xls2csv_loop.sh); python-docx over every paragraph (docx_loop.py); `rg -c`; `antiword`",
    "over the corpus's Word documents saved as .doc by an office suite, all in one process. They only",
    "count; lumerith-search also numbers every hit, cuts its preview and writes the CSV rows.",
    "",
]
# Sections of the page that other benchmarks write (such as "## Text cache")
# stay as they are, after those of this run.
os.makedirs(docs_dir, exist_ok=True)
page = os.path.join(docs_dir, "benchmarks.md")
ours = {"## Goals", "## All timings"}
if os.path.exists(page):
    kept, keep = [], False
    with open(page, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("## "):
                keep = line.strip() not in ours
            if keep:
                kept.append(line)
    if kept:
        lines += kept + [""]
with open(page, "w", encoding="utf-8") as f:
    f.write("\n".join(lines))

# The chart: per format, each command's time relative to the fastest peer.
peers = {"pdf": "PyMuPDF get_text loop", "xlsx": "openpyxl read-only", "docx": "python-docx", "text": "rg -c"}
fig, axes = plt.subplots(1, 4, figsize=(16, 4.8))
for ax, (s, peer) in zip(axes, peers.items()):
    times = sets[s][0]
    labels = list(times.keys())
    rel = [times[n]["mean"] / times[peer]["mean"] for n in labels]
    colours = ["#2b6cb0" if n.startswith("lumerith") else "#a0aec0" for n in labels]
    y = range(len(labels))
    ax.barh(list(y), rel, color=colours)
    ax.set_yticks(list(y))
    ax.set_yticklabels(labels, fontsize=8)
    ax.invert_yaxis()
    ax.axvline(1.0, color="#555", linewidth=0.8, linestyle="--")
    ax.set_xlim(0, max(rel) * 1.3)
    ax.set_title(f"{names[s]} (1 = {peer})", fontsize=10)
    for i, v in enumerate(rel):
        ax.text(v, i, f" {v:.2g}×", va="center", fontsize=8)
    ax.set_xlabel("time relative to the peer (lower is faster)", fontsize=8)
load = [l for l in machine.splitlines() if l.startswith("load before")]
fig.suptitle("lumerith-search beside the usual tools, one run (" + machine.splitlines()[0] + ", " +
             (load[0] if load else "") + ")", fontsize=11)
fig.tight_layout()
fig.savefig(os.path.join(docs_dir, "benchmarks.png"), dpi=110)
print(open(os.path.join(docs_dir, "benchmarks.md"), encoding="utf-8").read())
