#!/usr/bin/env python3
"""The soak tool against a stand-in for the game that fails by seed in each way the soak must
report: it must name each failing seed with its kind of failure and the command that replays it,
keep the session's files, count each kind, and exit 1; with every session held it exits 0."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOAK = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools", "soak.py")

# By the seed of the monkey line: 1 holds, 2 crashes, 3 has a sanitizer report, 4 hangs,
# 5 fails an invariant, 6 holds (with allowed data errors).
STAND_IN = r'''#!/usr/bin/env python3
import os, signal, sys, time
script = sys.argv[sys.argv.index("--script") + 1]
line = [l for l in open(script) if l.startswith("monkey ")][0].split()
seed = int(line[1])
print(f"monkey: seed {seed}, 10 steps, 3600 frames, coins 0, scenes: Boot MainMenu", flush=True)
print("monkey: coins explained by 1 cargo and 0 mode-2 completions, 2 rewards, 1 purchases", flush=True)
if seed == 2:
    os.kill(os.getpid(), signal.SIGSEGV)
if seed == 3:
    print("==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1", file=sys.stderr)
    sys.exit(99)
if seed == 4:
    time.sleep(30)
if seed == 5:
    print(f"{script}:9: expected every invariant to hold, actual coins: a write changed TotalCash by 7 (from 0)")
    print("0 passed, 1 failed")
    sys.exit(1)
if seed == 6:
    print("monkey: 3 data errors allowed, the first: GamePlay.start on 'GamePlay' stopped: index out of range")
print("1 passed, 0 failed")
'''


def soak(stand_in, out, first, sessions):
    return subprocess.run([sys.executable, "-B", SOAK, "--haulage", stand_in, "--first-seed", str(first),
                           "--sessions", str(sessions), "--minutes", "1", "--timeout", "3", "--jobs", "3",
                           "--out", out], capture_output=True, text=True)


def main():
    failures = []

    def expect(ok, what, output):
        if not ok:
            failures.append(f"expected {what}\n{output}")

    with tempfile.TemporaryDirectory() as tmp:
        stand_in = os.path.join(tmp, "haulage")
        with open(stand_in, "w") as f:
            f.write(STAND_IN)
        os.chmod(stand_in, 0o755)
        out = os.path.join(tmp, "out")
        run = soak(stand_in, out, 1, 6)
        text = run.stdout + run.stderr
        expect(run.returncode == 1, "exit 1 when sessions fail", text)
        for seed, verdict in ((2, "crash: signal 11"), (3, "sanitizer report: ==1==ERROR: AddressSanitizer"),
                              (4, "hang: no end within 3 s"), (5, "invariant failure: ")):
            expect(f"FAIL seed {seed} (" in text and verdict in text.split(f"FAIL seed {seed} (")[1].split("\n")[0],
                   f"seed {seed} reported as '{verdict}'", text)
            session = os.path.join(out, "sessions", str(seed))
            expect(f"--script {session}/session.scenario" in text, f"the replay command of seed {seed}", text)
            expect(os.path.exists(os.path.join(session, "output.txt")), f"seed {seed}'s output kept", text)
        for seed in (1, 6):
            expect(f"FAIL seed {seed} " not in text, f"seed {seed} to hold", text)
            expect(not os.path.exists(os.path.join(out, "sessions", str(seed))), f"seed {seed}'s files removed", text)
        expect("1 crashes, 1 sanitizer reports, 1 hangs, 1 invariant failures, 0 other errors; "
               "1 sessions with allowed data errors (3 in all)" in text, "each kind counted", text)
        expect("coins explained by 6 cargo and 0 mode-2 completions, 12 rewards, 6 purchases" in text,
               "the coins summed over the sessions", text)

        held = soak(stand_in, out, 6, 1)
        expect(held.returncode == 0, "exit 0 when every session held", held.stdout + held.stderr)

    for f in failures:
        print(f)
    print(f"soak tool: {'FAILED' if failures else 'ok'} ({len(failures)} failed expectations)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
