"""The command line every generator in tools/ shares: write the files it generates, or, with
--check, generate them in memory and compare them with the files in the tree.

A check names the first file that differs and its first differing line, and exits 1; CTest runs
each generator's check, so a committed file that its generator no longer makes fails the suite.
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(generate, description):
    """`generate` returns {path relative to the repository root: text, or bytes for a binary file}."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--check", action="store_true",
                        help="compare with the files in the tree instead of writing them; "
                             "exit 1 at the first that differs")
    args = parser.parse_args()
    files = generate()
    if args.check:
        sys.exit(check(files))
    for rel, text in files.items():
        path = os.path.join(ROOT, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(text, bytes):
            with open(path, "wb") as f:
                f.write(text)
        else:
            with open(path, "w", newline="") as f:
                f.write(text)
        print("wrote", rel)


def first_difference(committed, generated):
    """The 1-based number of the first line that differs, and that line in each (None past the end)."""
    old, new = committed.splitlines(keepends=True), generated.splitlines(keepends=True)
    for i in range(max(len(old), len(new))):
        a = old[i] if i < len(old) else None
        b = new[i] if i < len(new) else None
        if a != b:
            return i + 1, a, b
    return None


def shown(line):
    if line is None:
        return "(the end of the file)"
    text = line.rstrip("\n")
    if line == text:
        text += " (no newline at the end)"
    return text if len(text) <= 160 else text[:160] + " ..."


def check(files):
    tool = "tools/" + os.path.basename(sys.argv[0])
    for rel, text in files.items():
        try:
            if isinstance(text, bytes):
                with open(os.path.join(ROOT, rel), "rb") as f:
                    committed = f.read()
            else:
                with open(os.path.join(ROOT, rel), newline="") as f:
                    committed = f.read()
        except FileNotFoundError:
            print(f"{rel}: missing; `python3 {tool}` writes it", file=sys.stderr)
            return 1
        if isinstance(text, bytes) and committed != text:
            at = next((i for i, (a, b) in enumerate(zip(committed, text)) if a != b), min(len(committed), len(text)))
            print(f"{rel}: not what {tool} generates from byte {at} on ({len(committed)} bytes in the tree, "
                  f"{len(text)} generated; run `python3 {tool}` and commit the result)", file=sys.stderr)
            return 1
        if committed != text:
            line, a, b = first_difference(committed, text)
            print(f"{rel}:{line}: not what {tool} generates (run `python3 {tool}` and commit the result)\n"
                  f"  in the tree: {shown(a)}\n"
                  f"  generated:   {shown(b)}", file=sys.stderr)
            return 1
    print(f"{len(files)} file(s) match what {tool} generates")
    return 0
