#!/usr/bin/env python3
"""The text cache's figures, for bench/cache/run.sh: per format group and for
the whole corpus, a search without the cache, a search that fills an empty
cache, and a search served from it; the cache's size against the text it
holds; the warm search over a generated cache of many documents; and the
warm search of the whole corpus through a shared index on a private server
against the local cache's. Writes the "Text cache" section of
docs/benchmarks.md (replacing an older one) and its rows of the Goals table.

  measure.py LUMERITH_SEARCH CORPUS CACHE_HOME RUNS DOCS_MD [SCALE_DIR SCALE_CACHE_HOME]
Environment: BENCH_CACHE_CORES, the processors every search is held to (such
as 0,1; --jobs is their number; empty: not held, default --jobs);
BENCH_INDEX_URL, the private server's URL, or BENCH_INDEX_NONE, why there is
none; BENCH_SERVER_CORES, the processors the server was held to.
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
index_url = os.environ.get("BENCH_INDEX_URL", "")
index_none = os.environ.get("BENCH_INDEX_NONE", "") or "no server named"
server_cores = os.environ.get("BENCH_SERVER_CORES", "")


def cpu_list(text):
    """The processors of a list such as 0,1 or 0-3,8."""
    cpus = []
    for part in filter(None, text.split(",")):
        first, _, last = part.partition("-")
        cpus += range(int(first), int(last or first) + 1)
    return cpus


cores = os.environ.get("BENCH_CACHE_CORES", "")
pinned = cpu_list(cores)
jobs = len(pinned) if pinned else os.cpu_count()
# Said beside every figure: how many reading threads, on which processors.
where = f"--jobs {jobs}, cores {cores}" if pinned else f"--jobs {jobs} (default), not pinned"


peak_file = os.path.join(os.path.dirname(os.path.abspath(cache_home)), "peak.txt")


def run(folder, *options, home=cache_home, output="/dev/null"):
    """One search: seconds, peak memory (kB), error stream. GNU time takes
    the peak: a process keeps the peak of the one it was forked from across
    exec, and this script's own grows with what it reads."""
    env = dict(os.environ, XDG_CACHE_HOME=home, APPDATA=os.path.join(home, "data"))
    for name in ("LUMERITH_CACHE", "LUMERITH_INDEX_URL"):
        env.pop(name, None)
    argv = [lumerith, "--keywords", KEYWORD, "--mode", "OR", "--output", output, *options, folder]
    if pinned:
        argv = ["taskset", "-c", cores, *argv[:1], "--jobs", str(jobs), *argv[1:]]
    argv = ["/usr/bin/time", "-f", "%M", "-o", peak_file, *argv]
    start = time.perf_counter()
    p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read().decode()
    p.wait()
    seconds = time.perf_counter() - start
    with open(peak_file) as f:
        peak = int(f.read().split()[-1])
    return seconds, peak, err


def same_rows(a, b):
    """Whether two searches gave the same rows (the header line holds the time)."""
    with open(a, "rb") as fa, open(b, "rb") as fb:
        fa.readline()
        fb.readline()
        while True:
            ca, cb = fa.read(1 << 20), fb.read(1 << 20)
            if ca != cb:
                return False
            if not ca:
                return True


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

# The shared index: desktop A fills it, then B's warm searches through it in
# turn with warm searches of the local cache, at least 11 pairs.
index = None
if index_url:
    work = os.path.dirname(os.path.abspath(cache_home))
    cold_csv, a_home, b_home = (os.path.join(work, n) for n in ("index-cold.csv", "index-a", "index-b"))
    for home in (a_home, b_home):
        os.makedirs(home, exist_ok=True)
    run(corpus, "--no-cache", output=cold_csv)
    filled = run(corpus, "--index", index_url, "--cache-stats", home=a_home)
    if re.search(r"shared index off|text cache: off", filled[2]):
        index_none = "the index turned off: " + filled[2].strip().splitlines()[-1]
    else:
        pairs = max(runs, 11)
        index_runs, local_runs = [], []
        for _ in range(pairs):
            index_runs.append(run(corpus, "--index", index_url, home=b_home))
            local_runs.append(run(corpus))
        b_csv = os.path.join(work, "index-b.csv")
        check = run(corpus, "--index", index_url, "--cache-stats", home=b_home, output=b_csv)
        stats = re.search(r"(\d+) hits, (\d+) misses", check[2])
        same = same_rows(b_csv, cold_csv)
        index = (statistics.median(r[0] for r in index_runs), statistics.median(r[0] for r in local_runs),
                 max(r[1] for r in index_runs), max(r[1] for r in local_runs), pairs,
                 stats.group(0) if stats else "?", same)
        print(f"index: {index[0]:.3f} s against local {index[1]:.3f} s = {index[0] / index[1]:.2f}x, "
              f"{index[2] // 1024} MB, {index[5]}, rows {'the same' if same else 'DIFFER'}", flush=True)
if not index:
    print(f"index: not measured ({index_none})", flush=True)

load = open("/proc/loadavg").read().split()[:3]
lines = [
    "## Text cache",
    "",
    "`bench/cache/run.sh` (run by `make bench-peers` after the peers) times `lumerith-search` on the",
    f"same corpus with the keyword {KEYWORD} (mode OR), the median of {runs} runs each, every run",
    "reading from the page cache: without the cache (`--no-cache`); filling an empty cache",
    "(`--cache-clear` before each run); and served from the filled cache. The machine is shared",
    f"with other builds ({os.cpu_count()} cores, each search held to {where}; load "
    + " ".join(load)
    + " at the end): the ratios, taken within one run, say more than the seconds.",
    "",
    "| files | no cache | filling | warm | warm / no cache | filling / no cache | warm peak memory | warm run | threads, cores |",
    "|---|---|---|---|---|---|---|---|---|",
]
for name, cold, fill, warm, rss, hits in rows:
    lines.append(f"| {name} | {cold:.3f} s | {fill:.3f} s | {warm:.3f} s | {warm / cold:.3f} | {fill / cold:.3f} | "
                 f"{rss // 1024} MB | {hits} | {where} |")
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
        f" of small stand-in files): {seconds:.2f} s, peak memory {rss // 1024} MB ({hits}; {where}).",
    ]
lines += ["", "### Shared index", ""]
if index:
    seconds, local_s, rss, local_rss, pairs, hits, same = index
    lines += [
        "The whole corpus searched warm through a shared index on a private PostgreSQL server",
        "(scripts/pg-private.sh, over a Unix socket on this machine"
        + (f", the server held to cores {server_cores}" if server_cores else "") + "),",
        "which one search of another desktop's filled, in turn with warm searches of the local",
        f"cache: medians of {pairs} pairs, {where}.",
        "",
        "| search | wall | peak memory | threads, cores |",
        "|---|---|---|---|",
        f"| warm, through the shared index ({hits}) | {seconds:.3f} s | {rss // 1024} MB | {where} |",
        f"| warm, the local cache | {local_s:.3f} s | {local_rss // 1024} MB | {where} |",
        f"| index / local | {seconds / local_s:.2f}× | | |",
        "",
        "Its rows are " + ("byte for byte those of the search without a cache." if same
                           else "**not** those of the search without a cache."),
    ]
else:
    lines += [f"Not measured in this run: {index_none}."]
section = "\n".join(lines) + "\n"

# The rows of the Goals table that these figures decide.
whole = next((r for r in rows if r[0] == "all formats"), None)
goals = []
if whole:
    r = whole[3] / whole[1]
    goals.append(("text cache", f"warm / no cache, whole corpus ({where})", f"{r:.3f}×", "≤ 0.10×", r <= 0.10))
if scale:
    seconds, rss, count = scale[0], scale[1] // 1024, int(scale[2].split()[0])
    # The goal is for 100,000 documents on 2 cores: a smaller or wider run says nothing of it.
    goals.append(("text cache", f"warm search of {count:,} cached documents ({where})",
                  f"{seconds:.2f} s, {rss} MB", "100,000 documents: ≤ 2 s on 2 cores, ≤ 256 MB",
                  seconds <= 2 and rss <= 256 if count >= 100000 and jobs <= 2 else None))
if index:
    r = index[0] / index[1]
    goals.append(("shared index", f"warm through the index / warm local cache ({where})", f"{r:.2f}×", "≤ 1.3×",
                  r <= 1.3 and index[6]))
else:
    goals.append(("shared index", "warm through the index / warm local cache", "not measured: " + index_none,
                  "≤ 1.3×", None))
OURS = ("text cache", "shared index")
goal_rows = [f"| {g[0]} | {g[1]} | {g[2]} | {g[3]} | {'—' if g[4] is None else 'yes' if g[4] else '**no**'} |"
             for g in goals]

text = open(docs_md, encoding="utf-8").read() if os.path.exists(docs_md) else "# Benchmarks\n"
start = text.find("## Text cache")
if start >= 0:
    end = text.find("\n## ", start + 1)
    text = text[:start] + section + ("\n" + text[end + 1:] if end >= 0 else "")
else:
    text = text.rstrip("\n") + "\n\n" + section

# Into the Goals table (bench/peers/report.py writes the others' rows): ours
# replace those of an older run, after the others.
page = text.split("\n")
if "## Goals" in page:
    at = page.index("## Goals") + 1
    while at < len(page) and not page[at].startswith("|"):
        at += 1
    end = at
    while end < len(page) and page[end].startswith("|"):
        end += 1
    kept = [l for l in page[at:end] if l.split("|")[1].strip() not in OURS]
    page[at:end] = kept + goal_rows
else:
    at = page.index("## Text cache")
    page[at:at] = ["## Goals", "", "| format | measure | this run | goal | met |", "|---|---|---|---|---|",
                   *goal_rows, ""]
text = "\n".join(page)
open(docs_md, "w", encoding="utf-8").write(text)
print(section)
print("\n".join(goal_rows))
