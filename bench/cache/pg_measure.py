#!/usr/bin/env python3
"""The shared index against the local text cache, from lumerith-search itself:
B's warm search through a server that desktop A filled (B's own local cache
folder empty each time) against a warm search of the local SQLite cache; then
sixteen desktops searching at once against one alone. Prints the figures for
docs/shared-index.md.

  pg_measure.py LUMERITH_SEARCH CORPUS URL WORK_DIR [RUNS [SERVER_DATA_DIR]]

With the server's data folder (on this machine), it also gives the processor
time that one warm search costs the client and the server: on a machine of
few cores, sixteen clients and the server share them, which bounds what
sixteen at once can take.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

lumerith, corpus, url, work = sys.argv[1:5]
runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5
server_data = sys.argv[6] if len(sys.argv) > 6 else None
KEYWORD = "見積"
homes = 0


def fresh_home():
    global homes
    homes += 1
    home = os.path.join(work, f"home{homes}")
    os.makedirs(home)
    return home


def start(home, *options):
    env = dict(os.environ, XDG_CACHE_HOME=home, APPDATA=os.path.join(home, "data"))
    for name in ("LUMERITH_CACHE", "LUMERITH_INDEX_URL"):
        env.pop(name, None)
    argv = [lumerith, "--keywords", KEYWORD, "--mode", "OR", "--output", os.path.join(home, "out.csv"),
            "--cache-stats", *options, corpus]
    return time.perf_counter(), subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def server_cpu():
    """Processor seconds of the server so far: the postmaster and the backends it reaped."""
    if not server_data:
        return 0.0
    with open(os.path.join(server_data, "postmaster.pid")) as f:
        pid = f.readline().strip()
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(x) for x in fields[11:15]) / os.sysconf("SC_CLK_TCK")


client_cpu = []


def finish(started):
    t0, p = started
    err = p.stderr.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.perf_counter() - t0
    client_cpu.append(usage.ru_utime + usage.ru_stime)
    if p.returncode not in (0, 2) or ("text cache: off" in err and "--no-cache" not in p.args):
        sys.exit(f"search failed ({p.returncode}): {err}")
    return seconds, err.strip().splitlines()[-1]


def run(home, *options):
    return finish(start(home, *options))


def rows(home):
    with open(os.path.join(home, "out.csv"), "rb") as f:
        return f.read().split(b"\n", 1)[1]


cold_home = fresh_home()
run(cold_home, "--no-cache")  # into the page cache
cold = statistics.median(run(cold_home, "--no-cache")[0] for _ in range(runs))

local = fresh_home()
print("local fill:", run(local))
local_warm = [run(local) for _ in range(runs)]
print("local warm:", local_warm[-1][1])

# An empty index for A to fill (--cache-clear never empties the team's).
subprocess.run(["psql", url, "-qAtc", "DELETE FROM lumerith_entries"], check=False, stderr=subprocess.DEVNULL)
a = fresh_home()
print("A fills:", run(a, "--index", url))
warm = []
client_cpu.clear()
before = server_cpu()
for _ in range(runs):
    b = fresh_home()
    warm.append(run(b, "--index", url))
    assert rows(b) == rows(cold_home), "B's rows differ from a cold search"
print("B warm:", warm[-1][1])
server_each = (server_cpu() - before) / runs
client_each = statistics.median(client_cpu)
if server_data:
    print(f"one warm search through the server: client {client_each:.3f} s, server {server_each:.3f} s of processor; "
          f"{os.cpu_count()} cores: 16 at once need at least {16 * (client_each + server_each) / os.cpu_count():.2f} s")

local_s = statistics.median(s for s, _ in local_warm)
alone = statistics.median(s for s, _ in warm)
print(f"cold {cold:.3f} s; local warm {local_s:.3f} s; B warm via server {alone:.3f} s "
      f"= {alone / local_s:.2f}x the local warm")

for round_ in range(2):
    clients = [fresh_home() for _ in range(16)]
    t0 = time.perf_counter()
    started = [start(h, "--index", url) for h in clients]
    times = [finish(s)[0] for s in started]
    wall = time.perf_counter() - t0
    for h in clients:
        assert rows(h) == rows(cold_home), "a client's rows differ from a cold search"
    print(f"16 at once (round {round_ + 1}): each {min(times):.3f}-{max(times):.3f} s, median "
          f"{statistics.median(times):.3f} s = {max(times) / alone:.2f}x alone at worst; all 16 in {wall:.3f} s "
          f"(16 alone one after another: {16 * alone:.3f} s)")
shutil.rmtree(work, ignore_errors=True)
