#!/usr/bin/env python3
"""The text cache's figures, for bench/cache/run.sh: per format group and for
the whole corpus, a search without the cache, a search that fills an empty
cache, and a search served from it; the cache's size against the text it
holds; and the warm search over a generated cache of many documents. Writes
the "Text cache" section of docs/benchmarks.md (replacing an older one).

  measure.py LUMERITH_SEARCH CORPUS CACHE_HOME RUNS DOCS_MD [SCALE_DIR SCALE_CACHE_HOME]
"""
import os
import re
import sqlite3
import statistics
import subprocess
import sys
import time

lumerith, corpus, cache_home, runs, docs_md = sys.argv[1:6]
runs = int(runs)
scale_dir = sys.argv[6] if len(sys.argv) > 6 else None
scale_home = sys.argv[7] if len(sys.argv) > 7 else None
KEYWORD = "見積"


def run(folder, *options, home=cache_home):
    """One search: seconds, peak memory (kB), error stream."""
    env = dict(os.environ, XDG_CACHE_HOME=home)
    env.pop("LUMERITH_CACHE", None)
    argv = [lumerith, "--keywords", KEYWORD, "--mode", "OR", "--output", "/dev/null", *options, folder]
    start = time.perf_counter()
    p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.perf_counter() - start
    return seconds, usage.ru_maxrss, err


def clear(home=cache_home):
    env = dict(os.environ, XDG_CACHE_HOME=home)
    subprocess.run([lumerith, "--cache-clear"], env=env, check=True)


def median_of(fn):
    return statistics.median(fn() for _ in range(runs))


def text_bytes(db):
    """The bytes of text (labels, texts, extras) that the entries hold."""
    def varint(b, i):
        v = shift = 0
        while True:
            c = b[i]
            i += 1
            v |= (c & 0x7F) << shift
            shift += 7
            if not c & 0x80:
                return v, i
    total = 0
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    for (data,) in con.execute("SELECT data FROM entries"):
        i = 1
        while data[i] == 1:  # a unit: label, text, extras
            i += 1
            for _ in range(2):
                n, i = varint(data, i)
                total += n
                i += n
            extras, i = varint(data, i)
            for _ in range(extras):
                n, i = varint(data, i)
                total += n
                i += n
    con.close()
    return total


groups = [(g, os.path.join(corpus, g)) for g in ("pdf", "xlsx", "docx", "pptx", "text")] + [("all formats", corpus)]
rows = []
for name, folder in groups:
    run(folder, "--no-cache")  # into the page cache, as every run after it
    cold = median_of(lambda: run(folder, "--no-cache")[0])

    def fill_once():
        clear()
        return run(folder)[0]
    fill = median_of(fill_once)
    warm_runs = [run(folder) for _ in range(runs)]
    warm = statistics.median(r[0] for r in warm_runs)
    rss = max(r[1] for r in warm_runs)
    stats = re.search(r"(\d+) hits, (\d+) misses", run(folder, "--cache-stats")[2])
    rows.append((name, cold, fill, warm, rss, stats.group(0) if stats else "?"))
    print(f"{name}: cold {cold:.3f} s, filling {fill:.3f} s, warm {warm:.3f} s, {rss // 1024} MB", flush=True)

# The cache of the whole corpus, as the last fill left it.
db = os.path.join(cache_home, "lumerith", "text-units.sqlite3")
stats_line = run(corpus, "--cache-stats")[2].strip().splitlines()[-1]
entries = re.search(r"(\d+) entries, (\d+) bytes", stats_line)
cache_bytes = int(entries.group(2))
held = text_bytes(db)

scale = None
if scale_dir and scale_home:
    run(scale_dir)  # into the page cache
    scale_runs = [run(scale_dir, home=scale_home) for _ in range(max(1, min(runs, 3)))]
    scale_stats = re.search(r"(\d+) hits, (\d+) misses", run(scale_dir, "--cache-stats", home=scale_home)[2])
    scale_db = os.path.join(scale_home, "lumerith", "text-units.sqlite3")
    scale = (statistics.median(r[0] for r in scale_runs), max(r[1] for r in scale_runs),
             scale_stats.group(0) if scale_stats else "?", os.path.getsize(scale_db), text_bytes(scale_db))
    print(f"scale: {scale[0]:.3f} s, {scale[1] // 1024} MB, {scale[2]}", flush=True)

load = open("/proc/loadavg").read().split()[:3]
lines = [
    "## Text cache",
    "",
    "`bench/cache/run.sh` (run by `make bench-peers` after the peers) times `lumerith-search` on the",
    f"same corpus with the keyword {KEYWORD} (mode OR), the median of {runs} runs each, every run",
    "reading from the page cache: without the cache (`--no-cache`); filling an empty cache",
    "(`--cache-clear` before each run); and served from the filled cache. The machine is shared",
    "with other builds (2 cores; load "
    + " ".join(load)
    + " at the end): the ratios, taken within one run, say more than the seconds.",
    "",
    "| files | no cache | filling | warm | warm / no cache | filling / no cache | warm peak memory | warm run |",
    "|---|---|---|---|---|---|---|---|",
]
for name, cold, fill, warm, rss, hits in rows:
    lines.append(f"| {name} | {cold:.3f} s | {fill:.3f} s | {warm:.3f} s | {warm / cold:.3f} | {fill / cold:.3f} | "
                 f"{rss // 1024} MB | {hits} |")
lines += [
    "",
    "Plain text is read directly, never cached: its rows above show that the cache costs it",
    "nothing, not that it gains.",
    "",
    f"Cache of the whole corpus: {cache_bytes:,} bytes on disk for {held:,} bytes of extracted text"
    f" ({cache_bytes / max(held, 1):.2f}×).",
]
if scale:
    seconds, rss, hits, size, held_scale = scale
    lines += [
        "",
        "Where a warm search's time goes, file by file: opening the file to learn that this user may",
        "still read it and which version it is (open, fstat, close), SQLite's read of the entry",
        "(a read lock and a few page reads), the replay through the matcher, and the worker's",
        "hand-over of the file's messages. On this virtual machine every system call is dear, and",
        "they, not the text, set the pace of a search over many small cached documents.",
    ]
    lines += [
        "",
        f"Scale: a warm search over {hits.split()[0]} cached documents"
        f" ({held_scale / 1e9:.2f} GB of text, a cache file of {size / 1e9:.2f} GB; made by"
        " bench/cache/make_cached_corpus.cpp, which stores generated paragraphs under the stamps"
        f" of small stand-in files): {seconds:.2f} s, peak memory {rss // 1024} MB ({hits}).",
    ]
section = "\n".join(lines) + "\n"

text = open(docs_md, encoding="utf-8").read() if os.path.exists(docs_md) else "# Benchmarks\n"
start = text.find("## Text cache")
if start >= 0:
    end = text.find("\n## ", start + 1)
    text = text[:start] + section + (text[end + 1:] if end >= 0 else "")
else:
    text = text.rstrip("\n") + "\n\n" + section
open(docs_md, "w", encoding="utf-8").write(text)
print(section)
