#!/usr/bin/env python3
"""The soak: many seeded random-play sessions of the headless game, in parallel, each from a
starting store of its own, under the sanitizer build.

Session i plays seed FIRST+i. The seed picks the starting store, a third of each kind:

  empty  nothing stored: a first launch;
  rich   everything unlocked and owned, big balances up to the 32-bit cap, every flag set; some
         sessions start straight in a level (valid level and vehicle numbers);
  odd    negative and extreme balances, out-of-range level and vehicle flags, huge values,
         values of the other kind (a float under an int key), missing keys; some sessions start
         in a level whose number or vehicle the scene does not hold, which is wrong data on
         purpose: their data errors are allowed (counted, not failures).

Each session is a scenario file (the store as `prefs` lines, the start, then `monkey SEED
MINUTES`) played by `haulage --headless --script FILE --prefs FILE.db` (a fresh durable store)
with a time limit. A crash (a signal), a sanitizer report, a hang (the limit passed) and an
invariant failure each fail the soak; each failure is kept with its scenario, its output and the
command that replays it. Exit 0 when every session held, 1 otherwise, 2 on a usage error.

    tools/soak.py                                  # 600 sessions of 6 minutes, asan build
    tools/soak.py --sessions 10000 --jobs 6        # the figure in docs/reliability.md
    tools/soak.py --first-seed 4711 --sessions 1   # one seed again
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = ("empty", "rich", "odd")
INT_MIN, INT_MAX = -(2**31), 2**31 - 1
CARGO_LEVELS, MODE2_LEVELS, VEHICLES = 10, 4, 4
FLOAT_MAX = 3.4028234e38
# Exit codes the sanitizers are told to use, apart from the runner's 1 and 2.
SANITIZER_EXIT = 99
SANITIZER_ENV = {
    "ASAN_OPTIONS": f"detect_leaks=1:exitcode={SANITIZER_EXIT}",
    "LSAN_OPTIONS": f"exitcode={SANITIZER_EXIT}",
    "UBSAN_OPTIONS": f"print_stacktrace=1:halt_on_error=1:exitcode={SANITIZER_EXIT}",
}
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer")


def rich_store(rng):
    ints = {
        "TotalCash": rng.choice([100000, 10**9, INT_MAX, INT_MAX - 1, INT_MAX - 3999, INT_MAX - 600]),
        "UnlockAllCars": 1,
        "Once": 1,
        "PP": 1,
        "MyControl": rng.randrange(3),
        "hl.consent.status": 3,
        "hl.consent.answer": 1,
    }
    ints.update({f"UnlockLevel{n}": 1 for n in range(CARGO_LEVELS)})
    ints.update({f"UnlockLevelM2{n}": 1 for n in range(MODE2_LEVELS)})
    ints.update({f"Vehicle{i}": 1 for i in range(VEHICLES)})
    lines = [f"prefs int {k} {v}" for k, v in ints.items()]
    lines.append(f"prefs float music {rng.choice(['0', '0.5', '1'])}")
    start, allow = ["boot"], False
    roll = rng.random()
    if roll < 0.2:
        start = [f"set LevelSelection.LevelNo {rng.randrange(CARGO_LEVELS)}",
                 f"set Garage._index {rng.randrange(VEHICLES)}", "scene GamePlaySecne"]
    elif roll < 0.35:
        start = [f"set LevelSelection1.LevelNo {rng.randrange(MODE2_LEVELS)}", "scene Gameplay"]
    return lines, start, allow


def odd_store(rng):
    def some(*values):
        return rng.choice(values)

    candidates = [
        ("int", "TotalCash", some(-1, -5000, INT_MIN, INT_MIN + 1, INT_MAX, 2999, 5999, 9999)),
        ("float", "TotalCash", some("12.5", "-1e9", "3e9")),
        ("int", "UnlockAllCars", some(0, 2, -1, INT_MAX)),
        ("int", "MyControl", some(-1, 3, 7, INT_MAX, INT_MIN)),
        ("float", "MyControl", "1.5"),
        ("int", "Once", some(0, 2, -1)),
        ("float", "Once", "1"),
        ("int", "PP", some(2, -1, INT_MAX)),
        ("float", "music", some("-1", "2", str(FLOAT_MAX), str(-FLOAT_MAX), "1e-38")),
        ("int", "music", 5),
        ("int", "hl.consent.status", some(-1, 0, 1, 2, 4, 99)),
        ("int", "hl.consent.answer", some(0, 3, -7)),
    ]
    for n in (-1, 0, 5, 9, CARGO_LEVELS, 57, 1000000):
        candidates.append(("int", f"UnlockLevel{n}", some(1, 2, 0, INT_MIN)))
    for n in (-1, 0, 3, MODE2_LEVELS, 99):
        candidates.append(("int", f"UnlockLevelM2{n}", some(1, 2, -1)))
    for i in (-1, 0, 1, 2, 3, VEHICLES, 99):
        candidates.append(("int", f"Vehicle{i}", some(1, 0, 2, -1, INT_MAX)))
    # Any key may be missing; a key given twice keeps its last value, of its last kind.
    lines = [f"prefs {kind} {key} {value}" for kind, key, value in candidates if rng.random() < 0.5]
    start, allow = ["boot"], False
    roll = rng.random()
    if roll < 0.15:
        level = rng.choice([CARGO_LEVELS, CARGO_LEVELS + 1, -1, 1000, INT_MAX, INT_MIN, rng.randrange(CARGO_LEVELS)])
        vehicle = rng.choice([VEHICLES, -1, 99, rng.randrange(VEHICLES)])
        start = [f"set LevelSelection.LevelNo {level}", f"set Garage._index {vehicle}", "scene GamePlaySecne"]
        allow = True
    elif roll < 0.3:
        level = rng.choice([MODE2_LEVELS, -1, 99, INT_MAX, rng.randrange(MODE2_LEVELS)])
        start = [f"set LevelSelection1.LevelNo {level}", "scene Gameplay"]
        allow = True
    elif roll < 0.4:
        start = ["network offline", "boot"]
    return lines, start, allow


def session_scenario(seed, minutes):
    """The scenario file of one session and its store's kind."""
    kind = KINDS[seed % len(KINDS)]
    rng = random.Random(seed)
    if kind == "empty":
        lines, start, allow = [], ["boot"], False
    elif kind == "rich":
        lines, start, allow = rich_store(rng)
    else:
        lines, start, allow = odd_store(rng)
    text = [f"# soak session {seed}: {kind} store"] + lines + start
    text.append(f"monkey {seed} {minutes:g}" + (" allow-data-errors" if allow else ""))
    return kind, "\n".join(text) + "\n"


def play(haulage, out, seed, minutes, timeout):
    kind, scenario = session_scenario(seed, minutes)
    work = os.path.join(out, "sessions", str(seed))
    os.makedirs(work, exist_ok=True)
    script = os.path.join(work, "session.scenario")
    with open(script, "w") as f:
        f.write(scenario)
    command = [haulage, "--headless", "--script", script, "--prefs", os.path.join(work, "progress.db")]
    env = dict(os.environ, **SANITIZER_ENV)
    started = time.monotonic()
    try:
        done = subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=timeout, env=env)
        code, stdout, stderr = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as e:
        code = None
        stdout = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        stderr = e.stderr.decode(errors="replace") if isinstance(e.stderr, bytes) else (e.stderr or "")
    seconds = time.monotonic() - started
    if code is None:
        verdict = f"hang: no end within {timeout:g} s"
    elif code == SANITIZER_EXIT or any(m in stderr for m in SANITIZER_MARKS):
        first = next((line for line in stderr.splitlines() if any(m in line for m in SANITIZER_MARKS)), "")
        verdict = "sanitizer report: " + first.strip()
    elif code < 0:
        verdict = f"crash: signal {-code}"
    elif code == 1:
        failed = [line for line in stdout.splitlines() if ": expected " in line]
        verdict = "invariant failure: " + (failed[0] if failed else stdout.strip()[-300:])
    elif code != 0 or "1 passed, 0 failed" not in stdout:
        verdict = f"error: exit {code}: " + (stdout.strip().splitlines() or [""])[-1]
    else:
        verdict = ""
    frames = allowed = 0
    scenes, paid = [], [0, 0, 0, 0]
    for line in stdout.splitlines():
        if line.startswith("monkey: seed ") and " frames, " in line:
            frames = int(line.split(" steps, ")[1].split(" frames")[0])
            scenes = line.split("scenes:")[1].split()
        elif line.startswith("monkey: coins explained by "):
            paid = [int(w) for w in line.split() if w.isdigit()]
        elif line.startswith("monkey: ") and " data errors allowed" in line:
            allowed = int(line.split()[1])
    if verdict:
        with open(os.path.join(work, "output.txt"), "w") as f:
            f.write(f"$ {' '.join(command)}\n# exit {code}, {seconds:.1f} s\n--- stdout\n{stdout}\n--- stderr\n{stderr}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    return {"seed": seed, "kind": kind, "verdict": verdict, "frames": frames, "allowed": allowed,
            "scenes": scenes, "paid": paid,
            "seconds": seconds, "work": work, "script": script}


def soak_parser(doc):
    """The options every soak takes: the game executable, the first seed and the jobs."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--haulage", default=os.path.join(ROOT, "build", "asan", "haulage"),
                        help="the game executable (default: the asan build's)")
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--jobs", "-j", type=int, default=min(4, os.cpu_count() or 1))
    return parser


def main():
    parser = soak_parser(__doc__)
    parser.add_argument("--sessions", type=int, default=600)
    parser.add_argument("--minutes", type=float, default=6.0, help="game minutes of random play a session")
    parser.add_argument("--timeout", type=float, default=None,
                        help="seconds a session may take before it counts as a hang (default 120 + 30 a minute)")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "soak"),
                        help="where failing sessions are kept (default build/soak)")
    args = parser.parse_args()
    if args.sessions < 1 or args.jobs < 1 or args.first_seed < 0 or not 0 < args.minutes < 1e6:
        parser.error("sessions and jobs take at least 1, the first seed at least 0, minutes a positive number")
    if not os.access(args.haulage, os.X_OK):
        parser.error(f"{args.haulage} is not an executable: build it first (cmake --build --preset asan)")
    timeout = args.timeout or 120 + 30 * args.minutes
    out = os.path.abspath(args.out)
    shutil.rmtree(os.path.join(out, "sessions"), ignore_errors=True)
    os.makedirs(out, exist_ok=True)

    seeds = range(args.first_seed, args.first_seed + args.sessions)
    results, started = [], time.monotonic()
    print(f"soak: {args.sessions} sessions of {args.minutes:g} min (seeds {seeds[0]}..{seeds[-1]}), "
          f"{args.jobs} jobs, {args.haulage}", flush=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(play, args.haulage, out, s, args.minutes, timeout) for s in seeds]
        for future in concurrent.futures.as_completed(futures):
            r = future.result()
            results.append(r)
            if r["verdict"]:
                print(f"FAIL seed {r['seed']} ({r['kind']} store): {r['verdict']}\n"
                      f"  kept in {r['work']}; replay: {args.haulage} --headless --script {r['script']}", flush=True)
            if len(results) % max(50, args.sessions // 20) == 0 and len(results) < args.sessions:
                print(f"soak: {len(results)}/{args.sessions} done, {time.monotonic() - started:.0f} s", flush=True)

    elapsed = time.monotonic() - started
    failed = [r for r in results if r["verdict"]]
    by = {k: sum(1 for r in results if r["kind"] == k) for k in KINDS}
    counts = {c: sum(1 for r in failed if r["verdict"].startswith(c))
              for c in ("crash", "sanitizer report", "hang", "invariant failure", "error")}
    hours = sum(r["frames"] for r in results) / 60 / 3600
    slowest = max(results, key=lambda r: r["seconds"])
    print(f"soak: {len(results)} sessions ({', '.join(f'{k} {n}' for k, n in by.items())}), "
          f"{hours:.1f} simulated hours in {elapsed:.0f} s on {args.jobs} jobs "
          f"(slowest: seed {slowest['seed']}, {slowest['seconds']:.1f} s)")
    print(f"soak: {counts['crash']} crashes, {counts['sanitizer report']} sanitizer reports, {counts['hang']} hangs, "
          f"{counts['invariant failure']} invariant failures, {counts['error']} other errors; "
          f"{sum(1 for r in results if r['allowed'])} sessions with allowed data errors "
          f"({sum(r['allowed'] for r in results)} in all)")
    reached = {}
    for r in results:
        for scene in r["scenes"]:
            reached[scene] = reached.get(scene, 0) + 1
    paid = [sum(r["paid"][i] for r in results if len(r["paid"]) == 4) for i in range(4)]
    print(f"soak: scenes reached (sessions): {', '.join(f'{k} {v}' for k, v in sorted(reached.items()))}")
    print(f"soak: coins explained by {paid[0]} cargo and {paid[1]} mode-2 completions, {paid[2]} rewards, "
          f"{paid[3]} purchases")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
