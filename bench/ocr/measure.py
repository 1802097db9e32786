#!/usr/bin/env python3
"""The OCR figures, for bench/ocr/run.sh. On the scanned pages of
bench/make_scans.cpp: lumerith-search --ocr without the text cache, at one
job and at all cores (pages per second, and pages per CPU second: per core);
a search that fills an empty cache and searches served from it (warm / cold);
and the share of each page's characters that the recognised text, as the
cache keeps it, gets right (1 - edit distance / characters, white space left
out and both sides NFKC-normalised), for the clean and the worn pages. Writes
the "OCR" section of docs/benchmarks.md (replacing an older one).

  measure.py LUMERITH_SEARCH SCANS CACHE_HOME WARM_RUNS COLD_RUNS DOCS_MD
"""
import glob
import os
import re
import sqlite3
import statistics
import subprocess
import sys
import time
import unicodedata

lumerith, scans, cache_home, warm_runs, cold_runs, docs_md = sys.argv[1:7]
warm_runs, cold_runs = int(warm_runs), int(cold_runs)
KEYWORD = "見積"
folder = os.path.join(scans, "pdf")
GROUPS = ("clean", "noisy")
truth = {}  # (group, file stem, page) -> text
for path in glob.glob(os.path.join(scans, "truth", "*", "*.txt")):
    group = os.path.basename(os.path.dirname(path))
    stem, page = re.fullmatch(r"(.+)\.p(\d+)\.txt", os.path.basename(path)).groups()
    truth[(group, stem, int(page))] = open(path, encoding="utf-8").read()
pages = len(truth)


def run(*options, extra_env=None):
    """One search: seconds, CPU seconds (user + system), peak memory (kB), error stream."""
    env = dict(os.environ, XDG_CACHE_HOME=cache_home, **(extra_env or {}))
    env.pop("LUMERITH_CACHE", None)
    argv = [lumerith, "--ocr", "--keywords", KEYWORD, "--mode", "OR", "--output", "/dev/null", *options, folder]
    start = time.perf_counter()
    p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"lumerith-search {' '.join(options)} failed: {err}")
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, err


def clear():
    env = dict(os.environ, XDG_CACHE_HOME=cache_home)
    subprocess.run([lumerith, "--cache-clear"], env=env, check=True, stdout=subprocess.DEVNULL)


def median_run(n, *options, extra_env=None):
    runs = [run(*options, extra_env=extra_env) for _ in range(n)]
    return tuple(statistics.median(r[i] for r in runs) for i in range(3)) + (runs[-1][3],)


def units(db):
    """(path, label, text) of every unit the cache holds."""
    def varint(b, i):
        v = shift = 0
        while True:
            c = b[i]
            i += 1
            v |= (c & 0x7F) << shift
            shift += 7
            if not c & 0x80:
                return v, i

    def text(b, i):
        n, i = varint(b, i)
        return b[i:i + n].decode("utf-8", "replace"), i + n

    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    for path, data in con.execute("SELECT path, data FROM entries"):
        i = 1
        while data[i] == 1:
            label, i = text(data, i + 1)
            body, i = text(data, i)
            extras, i = varint(data, i)
            for _ in range(extras):
                _, i = text(data, i)
            yield path, label, body
    con.close()


def squeeze(s):
    return "".join(c for c in unicodedata.normalize("NFKC", s) if not c.isspace())


def distance(a, b):
    """Levenshtein distance of two strings."""
    if len(a) < len(b):
        a, b = b, a
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


# Cold: every page read, at one job and at all cores. The first run also
# brings the files into the page cache.
cold1 = median_run(cold_runs, "--no-cache", "--jobs", "1")
cold = median_run(cold_runs, "--no-cache")
# The same with OpenMP held to one thread: were the engine's own threads
# beside the search's, the two would differ in CPU time.
ONE = {"OMP_THREAD_LIMIT": "1"}
cold_one = median_run(cold_runs, "--no-cache", extra_env=ONE)
print(f"cold, --jobs 1: {cold1[0]:.2f} s, CPU {cold1[1]:.2f} s; all cores: {cold[0]:.2f} s, CPU {cold[1]:.2f} s",
      flush=True)
clear()
fill = run()
warm = median_run(warm_runs)
stats = re.search(r"(\d+) hits, (\d+) misses", run("--cache-stats")[3])
print(f"filling {fill[0]:.2f} s, warm {warm[0]:.3f} s ({stats.group(0) if stats else '?'})", flush=True)

# What was recognised, page by page, from the cache the search filled.
db = os.path.join(cache_home, "lumerith", "text-units.sqlite3")
seen = {}
for path, label, body in units(db):
    m = re.match(r"(\d+)（OCR）", label)
    if not m:
        continue
    key = (os.path.basename(os.path.dirname(path)), os.path.splitext(os.path.basename(path))[0], int(m.group(1)))
    seen[key] = seen.get(key, "") + body
rates = {}
for group in GROUPS:
    chars = errors = missing = 0
    for key, known in truth.items():
        if key[0] != group:
            continue
        want = squeeze(known)
        got = squeeze(seen.get(key, ""))
        missing += key not in seen
        chars += len(want)
        errors += min(distance(want, got), len(want))
    rates[group] = (100.0 * (1 - errors / max(chars, 1)), chars, missing)
    print(f"{group}: {rates[group][0]:.2f} % of {chars} characters ({missing} pages without text)", flush=True)

jobs = os.cpu_count()
per_core = pages / cold[1]
per_core_1 = pages / cold1[0]
ratio = warm[0] / cold[0]
load = open("/proc/loadavg").read().split()[:3]


def met(ok):
    return "yes" if ok else "**no**"


lines = [
    "## OCR",
    "",
    "`bench/ocr/run.sh` (run by `make bench-peers` after the text cache) searches, with `--ocr`,",
    f"{pages} scanned A4 pages written by bench/make_scans.cpp: image-only PDFs, three pages to a",
    "file, of known Japanese and English office text (Noto Sans and Noto Serif CJK, 11 pt) drawn",
    "and rasterised to grey at 300 dpi by MuPDF. Half are clean; half are worn: drawn 1.5° askew,",
    "softened, on an uneven paper tone, with grain, specks and dust. Cold runs read every page",
    f"(`--no-cache`; the median of {cold_runs}); warm runs are served from the cache a search",
    f"filled (the median of {warm_runs}). Per core is pages per CPU second (user + system) of the",
    "run at all cores; the recognition rate is 1 − (edit distance ÷ characters) of each group's",
    "text as the cache keeps it against the text drawn, white space left out and both sides",
    f"NFKC-normalised. Load {' '.join(load)} at the end, on {jobs} hardware threads.",
    "",
    "| measure | this run | goal | met |",
    "|---|---|---|---|",
    f"| pages per second per core (cold, all cores) | {per_core:.2f} | ≥ 1 | {met(per_core >= 1)} |",
    f"| warm / cold (all cores) | {ratio:.4f}× | ≤ 0.05× | {met(ratio <= 0.05)} |",
    f"| characters recognised, clean pages | {rates['clean'][0]:.1f} % | ≥ 98 % | {met(rates['clean'][0] >= 98)} |",
    f"| characters recognised, worn pages | {rates['noisy'][0]:.1f} % | ≥ 90 % | {met(rates['noisy'][0] >= 90)} |",
    "",
    "| run | time | CPU (user + system) | pages per second | peak memory |",
    "|---|---|---|---|---|",
    f"| cold, --jobs 1 | {cold1[0]:.2f} s | {cold1[1]:.2f} s | {per_core_1:.2f} | {cold1[2] // 1024} MB |",
    f"| cold, all cores | {cold[0]:.2f} s | {cold[1]:.2f} s | {pages / cold[0]:.2f} | {cold[2] // 1024} MB |",
    f"| cold, all cores, OMP_THREAD_LIMIT=1 | {cold_one[0]:.2f} s | {cold_one[1]:.2f} s | {pages / cold_one[0]:.2f} |"
    f" {cold_one[2] // 1024} MB |",
    f"| filling the cache | {fill[0]:.2f} s | {fill[1]:.2f} s | {pages / fill[0]:.2f} | {fill[2] // 1024} MB |",
    f"| warm | {warm[0]:.3f} s | {warm[1]:.3f} s | | {warm[2] // 1024} MB |",
    "",
    f"Pages per CPU second with OpenMP held to one thread (OMP_THREAD_LIMIT=1): {pages / cold_one[1]:.2f}."
    " Debian's Tesseract is built with OpenMP, which would start threads of its own for each"
    " reading, as many as the machine has, beside the search's; each reading thread of the search"
    " allows it no parallel level, so this row should match the one above it. A gap between the two"
    " would mean the engine's own threads are back.",
    "",
    f"Characters: {rates['clean'][1]:,} on the clean pages, {rates['noisy'][1]:,} on the worn ones;"
    f" pages that gave no text: {rates['clean'][2] + rates['noisy'][2]}. Warm run:"
    f" {stats.group(0) if stats else '?'}.",
]
section = "\n".join(lines) + "\n"
text = open(docs_md, encoding="utf-8").read() if os.path.exists(docs_md) else "# Benchmarks\n"
start = text.find("## OCR")
if start >= 0:
    end = text.find("\n## ", start + 1)
    text = text[:start] + section + (text[end + 1:] if end >= 0 else "")
else:
    text = text.rstrip("\n") + "\n\n" + section
open(docs_md, "w", encoding="utf-8").write(text)
print(section)
