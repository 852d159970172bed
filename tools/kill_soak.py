#!/usr/bin/env python3
"""The kill soak: the headless game killed with SIGKILL at random moments, over and over, on a
durable progress store, and the store checked after every kill.

Each job keeps one store and plays kill after kill on it. Kill i plays seed FIRST+i: the game
starts on the store (`boot`, then random play, `monkey SEED ...`, which writes progress as it
goes) with `--report-writes`, so that each write is reported once it has returned, and is killed
after a random delay. A quarter of the kills start without a store file and come while the game
makes it (when that is, from the start, is measured first: some tens of milliseconds, more under
the sanitizers, widened on either side), so that they fall before, during and just after its
creation; the others come while it plays, some in the middle of a commit. After each kill:

  - the game opens the store again by itself (a scenario of no lines) and must take it: a hot
    journal rolled back, the files left by a killed creation removed;
  - `PRAGMA integrity_check` must say ok, and the store file must have one name (no second hard
    link left by a creation killed between its link and its unlink) and nothing left beside it;
  - every write reported since the store was made must be there with its value, but for one key a
    kill whose latest write was committed in the instant before it could be reported: that key may
    hold its next value.

A failing kill is kept with its files under OUT/failures/SEED and fails the soak (exit 1); exit 0
when every kill held, 2 on a usage error.

    tools/kill_soak.py                              # 1000 kills, 4 jobs, the asan build
    tools/kill_soak.py --kills 100000 --jobs 8      # for hours
    tools/kill_soak.py --first-seed 4711 --kills 1  # one kill again (its delay comes from its seed)
"""

import concurrent.futures
import glob
import os
import random
import shutil
import sqlite3
import struct
import subprocess
import sys
import time

from soak import ROOT, soak_parser

SANITIZER_ENV = {"ASAN_OPTIONS": "detect_leaks=0", "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}
CREATION_SHARE = 0.25
PLAY_MS = (60, 900)


def as_float32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def reported_writes(path):
    """The last reported value of each key, as the store would hold it."""
    last = {}
    try:
        with open(path) as f:
            for line in f:
                words = line.split()
                if len(words) != 3 or not line.endswith("\n"):
                    continue  # a line cut by the kill was never reported whole
                kind, key, value = words
                last[key] = ("int", int(value)) if kind == "int" else ("float", as_float32(float(value)))
    except FileNotFoundError:
        pass
    return last


def stored_values(store):
    """(integrity check result, {key: (kind, value)}) of the store, read-only."""
    db = sqlite3.connect(f"file:{store}?mode=ro", uri=True)
    try:
        check = [row[0] for row in db.execute("PRAGMA integrity_check")]
        values = {}
        for key, kind, i, f in db.execute("SELECT key, kind, int_value, float_value FROM progress"):
            values[key] = (kind, i if kind == "int" else (as_float32(f) if f is not None else float("nan")))
        return check, values
    finally:
        db.close()


def leftovers(store):
    return sorted(glob.glob(glob.escape(store) + ".new-*"))


def creation_window(haulage, work):
    """When the game makes its store, in seconds from its start: from its temporary file's
    appearing to the store's, the middle of three tries, widened by half as much again and 5 ms on
    either side (the start varies from run to run)."""
    tries = []
    os.makedirs(work, exist_ok=True)
    script = os.path.join(work, "play.scenario")
    with open(script, "w") as f:
        f.write("boot\nmonkey 1 100000\n")
    store = os.path.join(work, "progress.db")
    for _ in range(3):
        for path in [store, store + "-journal", store + ".lock"] + leftovers(store):
            if os.path.exists(path):
                os.remove(path)
        started = time.monotonic()
        game = subprocess.Popen([haulage, "--headless", "--script", script, "--prefs", store],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, **SANITIZER_ENV))
        begun = None
        while not os.path.exists(store) and game.poll() is None and time.monotonic() - started < 30:
            if begun is None and leftovers(store):
                begun = time.monotonic() - started
            time.sleep(0.0002)
        made = time.monotonic() - started
        tries.append((made if begun is None else begun, made))
        game.kill()
        game.wait()
    shutil.rmtree(work, ignore_errors=True)
    begun, made = sorted(tries, key=lambda t: t[1])[1]
    margin = (made - begun) * 0.5 + 0.005
    return max(0.0, begun - margin), made + margin


class Job:
    """One store, killed again and again."""

    def __init__(self, haulage, work, out, creation):  # creation: (from, to) seconds after the start
        self.haulage, self.work, self.out, self.creation = haulage, work, out, creation
        self.store = os.path.join(work, "progress.db")
        self.expected = {}
        os.makedirs(work, exist_ok=True)
        self.empty = os.path.join(work, "open.scenario")
        with open(self.empty, "w") as f:
            f.write("# opens the store and closes it\n")

    def fresh_store(self):
        for path in [self.store, self.store + "-journal", self.store + ".lock"] + leftovers(self.store):
            if os.path.exists(path):
                os.remove(path)
        self.expected = {}

    def kill(self, seed):
        rng = random.Random(seed)
        creating = rng.random() < CREATION_SHARE
        if creating:
            self.fresh_store()
        delay = rng.uniform(*self.creation) if creating else rng.uniform(*PLAY_MS) / 1000.0
        script = os.path.join(self.work, "play.scenario")
        report = os.path.join(self.work, "writes.txt")
        with open(script, "w") as f:
            f.write(f"boot\nmonkey {seed} 100000\n")
        if os.path.exists(report):
            os.remove(report)
        env = dict(os.environ, **SANITIZER_ENV)
        game = subprocess.Popen([self.haulage, "--headless", "--script", script, "--prefs", self.store,
                                 "--report-writes", report], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=env)
        time.sleep(delay)
        game.kill()
        _, err = game.communicate()
        result = {"seed": seed, "creating": creating, "delay": delay, "failure": "", "writes": 0,
                  "during_creation": False, "before_store": False, "mid_commit": False}
        if game.returncode != -9:
            return self.failed(result, f"the game ended before the kill, exit {game.returncode}: "
                                       f"{err.decode(errors='replace').strip()[-300:]}")
        result["during_creation"] = bool(leftovers(self.store))  # killed inside the making of the store
        result["before_store"] = creating and not result["during_creation"] and not os.path.exists(self.store)
        journal = self.store + "-journal"
        result["mid_commit"] = os.path.exists(journal) and os.path.getsize(journal) > 0
        reported = reported_writes(report)
        result["writes"] = len(reported)
        self.expected.update(reported)

        # The game takes the store again, recovering what the kill left.
        opened = subprocess.run([self.haulage, "--headless", "--script", self.empty, "--prefs", self.store],
                                capture_output=True, text=True, errors="replace", env=env)
        if opened.returncode != 0:
            return self.failed(result, f"the store was refused after the kill (exit {opened.returncode}): "
                                       f"{(opened.stdout + opened.stderr).strip()[-300:]}")
        if leftovers(self.store):
            return self.failed(result, f"files left beside the store: {leftovers(self.store)}")
        if os.stat(self.store).st_nlink != 1:
            return self.failed(result, f"the store has {os.stat(self.store).st_nlink} names")
        check, values = stored_values(self.store)
        if check != ["ok"]:
            return self.failed(result, f"integrity check: {'; '.join(check)[:300]}")
        missing = [k for k in self.expected if k not in values]
        if missing:
            return self.failed(result, f"reported writes lost: {', '.join(missing[:5])}")
        differing = [k for k, v in self.expected.items() if values[k] != v]
        if len(differing) > 1:
            return self.failed(result, "reported values changed: " + ", ".join(
                f"{k} {self.expected[k][1]} -> {values[k][1]}" for k in differing[:5]))
        for k in differing:  # committed in the instant before it could be reported
            self.expected[k] = values[k]
        return result

    def failed(self, result, why):
        result["failure"] = why
        kept = os.path.join(self.out, "failures", str(result["seed"]))
        shutil.rmtree(kept, ignore_errors=True)
        shutil.copytree(self.work, kept)
        result["kept"] = kept
        self.fresh_store()  # the next kill starts clean
        return result


def main():
    parser = soak_parser(__doc__)
    parser.add_argument("--kills", type=int, default=1000)
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "kill-soak"),
                        help="where the stores live and failing kills are kept (default build/kill-soak)")
    args = parser.parse_args()
    if args.kills < 1 or args.jobs < 1 or args.first_seed < 0:
        parser.error("kills and jobs take at least 1, the first seed at least 0")
    if not os.access(args.haulage, os.X_OK):
        parser.error(f"{args.haulage} is not an executable: build it first (cmake --build --preset asan)")
    out = os.path.abspath(args.out)
    shutil.rmtree(out, ignore_errors=True)
    creation = creation_window(args.haulage, os.path.join(out, "timing"))
    jobs = [Job(args.haulage, os.path.join(out, f"job{j}"), out, creation) for j in range(args.jobs)]
    seeds = list(range(args.first_seed, args.first_seed + args.kills))
    print(f"kill soak: {args.kills} kills (seeds {seeds[0]}..{seeds[-1]}), {args.jobs} jobs, {args.haulage}; "
          f"the store is made from {creation[0] * 1000:.0f} to {creation[1] * 1000:.0f} ms after the start",
          flush=True)
    started = time.monotonic()

    def run(job, share):
        return [job.kill(seed) for seed in share]

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run, job, seeds[j::args.jobs]) for j, job in enumerate(jobs)]
        for future in concurrent.futures.as_completed(futures):
            results.extend(future.result())
    failed = [r for r in results if r["failure"]]
    for r in sorted(failed, key=lambda r: r["seed"]):
        print(f"FAIL seed {r['seed']} ({'creating' if r['creating'] else 'playing'}, killed after "
              f"{r['delay'] * 1000:.0f} ms): {r['failure']}\n  kept in {r['kept']}", flush=True)
    print(f"kill soak: {len(results)} kills in {time.monotonic() - started:.0f} s: "
          f"{sum(r['creating'] for r in results)} from no store, "
          f"{sum(r['before_store'] for r in results)} of them before it was made and "
          f"{sum(r['during_creation'] for r in results)} while it was made, "
          f"{sum(r['mid_commit'] for r in results)} mid-commit (a hot journal left), "
          f"{sum(r['writes'] > 0 for r in results)} after reported writes "
          f"({sum(r['writes'] for r in results)} keys checked)")
    print(f"kill soak: {len(failed)} failures")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
