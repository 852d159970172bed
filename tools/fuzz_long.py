#!/usr/bin/env python3
"""Long fuzzer runs: each fuzzer of the `fuzz` build (clang) for MINUTES with its full committed
seeds (no -max_len, so that libFuzzer takes the longest seed whole), then for MINUTES more from
long, deeply nested inputs written here (children nested thousands deep, values nested 60 000
arrays deep, lines and strings of hundreds of kilobytes, tens of thousands of objects, lines or
store entries) with inputs up to 1 MiB. Runs go in parallel (--jobs); each keeps its log and any
crash under OUT/<fuzzer>-<mode>/. Exit 1 when some run found a crash, a leak or a timeout.

    cmake --preset fuzz && cmake --build --preset fuzz
    tools/fuzz_long.py --minutes 10 --jobs 2          # the figures in docs/reliability.md
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FUZZERS = ("scene", "scenario", "store")
LONG_MAX_LEN = 1 << 20


def nested(depth, open_, close, inner=""):
    return open_ * depth + inner + close * depth


def long_scenes():
    def children(depth):
        return '{"objects": [' + nested(depth, '{"name": "a", "children": [', "]}", '{"name": "leaf"}') + "]}"

    many = ", ".join(f'{{"name": "o{i}", "components": [{{"type": "BoxCollider"}}]}}' for i in range(15000))
    return {
        "children-100": children(100),
        "children-2500": children(2500),
        "children-10000": children(10000),
        "value-60000": '{"objects": [{"name": "a", "components": [{"type": "BoxCollider", "size": '
                       + nested(60000, "[", "]") + "}]}]}",
        "value-50000": '{"objects": [{"name": "a", "position": ' + nested(50000, "[", "]", "1") + "}]}",
        "root-60000": nested(60000, "[", "]"),
        "objects-60000": '{"objects": ' + nested(60000, "[", "]") + "}",
        "name-300k": '{"objects": [{"name": "' + "n" * 300000 + '"}]}',
        "objects-15000": '{"objects": [' + many + "]}",
    }


def long_scenarios():
    return {
        "set-60000": "scene ViewTest\nset LevelSelection.LevelNo " + nested(60000, "[", "]") + "\n",
        "set-object-30000": "scene ViewTest\nset LevelSelection.LevelNo " + nested(30000, '{"a": ', "}", "1") + "\n",
        "line-300k": "scene ViewTest\nexpect text " + "x" * 300000 + ' "y"\n',
        "quoted-300k": 'scene ViewTest\nexpect log "' + "q" * 300000 + '"\n',
        "path-50000": "scene ViewTest\nexpect active " + "/".join(["a"] * 50000) + " true\n",
        "lines-50000": "scene ViewTest\n" + "frames 0\n" * 50000,
        "prefs-20000": "".join(f"prefs int Key{i} {i}\n" for i in range(20000)) + "boot\nframes 10\n",
    }


def long_stores(haulage, work):
    """Valid stores with many entries and long keys, written by the game itself."""
    stores = {}
    if not haulage:
        return stores
    for name, lines in (("entries-20000", [f"prefs int Key{i} {i}" for i in range(20000)]),
                        ("keys-100k", [f"prefs int {'k' * 100000}{i} {i}" for i in range(3)])):
        script = os.path.join(work, name + ".scenario")
        db = os.path.join(work, name + ".db")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\nprefs float music 0.5\n")
        subprocess.run([haulage, "--headless", "--script", script, "--prefs", db], capture_output=True, check=True)
        with open(db, "rb") as f:
            stores[name] = f.read()
    return stores


def write_inputs(folder, inputs):
    os.makedirs(folder, exist_ok=True)
    for name, data in inputs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)


def run(fuzzer, mode, corpora, minutes, out, extra):
    folder = os.path.join(out, f"{fuzzer}-{mode}")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "corpus"))
    # Fork mode goes on past a crash, so that a run lasts its time and keeps every crash it finds.
    command = [os.path.join(ROOT, "build", "fuzz", "fuzz", f"fuzz_{fuzzer}"), f"-max_total_time={int(minutes * 60)}",
               "-fork=1", "-ignore_crashes=1", "-ignore_timeouts=1", "-ignore_ooms=1", "-timeout=60",
               "-rss_limit_mb=4096", f"-artifact_prefix={folder}/"]
    command += extra + [os.path.join(folder, "corpus")] + corpora
    started = time.monotonic()
    with open(os.path.join(folder, "log.txt"), "w") as log:
        log.write("$ " + " ".join(command) + "\n")
        log.flush()
        code = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, cwd=folder).returncode
    seconds = time.monotonic() - started
    with open(os.path.join(folder, "log.txt"), errors="replace") as f:
        text = f.read()
    runs = re.findall(r"^#(\d+): cov: ", text, re.M)
    cov = re.findall(r"^#\d+: cov: (\d+)", text, re.M)
    found = sorted(a for a in os.listdir(folder) if re.match(r"(crash|leak|timeout|oom)-", a))
    first = next((line for line in text.splitlines() if "ERROR: " in line or "==ERROR" in line), "")
    return {"name": f"{fuzzer} {mode}", "code": code, "seconds": seconds, "runs": runs[-1] if runs else "?",
            "cov": cov[-1] if cov else "?", "found": found, "first": first.strip(), "folder": folder,
            "command": " ".join(command)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, default=10.0, help="minutes each run takes")
    parser.add_argument("--jobs", "-j", type=int, default=2)
    parser.add_argument("--only", choices=FUZZERS, action="append", help="these fuzzers only (repeatable)")
    parser.add_argument("--modes", default="seeds,long", help="seeds, long, or both (default)")
    parser.add_argument("--haulage", default=os.path.join(ROOT, "build", "asan", "haulage"),
                        help="writes the long stores (default: the asan build's game)")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "fuzz-long"))
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    inputs = os.path.join(out, "long-inputs")
    with tempfile.TemporaryDirectory() as work:
        haulage = args.haulage if os.access(args.haulage, os.X_OK) else None
        write_inputs(os.path.join(inputs, "scene"), long_scenes())
        write_inputs(os.path.join(inputs, "scenario"), long_scenarios())
        write_inputs(os.path.join(inputs, "store"), long_stores(haulage, work))
    plan = []
    for fuzzer in args.only or FUZZERS:
        seeds = os.path.join(ROOT, "fuzz", "corpus", fuzzer)
        if "seeds" in args.modes:
            plan.append((fuzzer, "seeds", [seeds], []))
        if "long" in args.modes:
            plan.append((fuzzer, "long", [os.path.join(inputs, fuzzer), seeds], [f"-max_len={LONG_MAX_LEN}"]))
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run, f, m, c, args.minutes, out, e) for f, m, c, e in plan]
        for future in concurrent.futures.as_completed(futures):
            r = future.result()
            results.append(r)
            verdict = f"FOUND {len(r['found'])}: " + ", ".join(r["found"]) if r["found"] else "clean"
            print(f"fuzz {r['name']}: {verdict}; {r['runs']} inputs in {r['seconds']:.0f} s, cov {r['cov']}"
                  + (f"; {r['first']}" if r["first"] else "") + f"\n  {r['command']}", flush=True)
    return 1 if any(r["found"] for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
