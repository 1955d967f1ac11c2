#!/usr/bin/env python3
"""Runs a data generator into a scratch folder and compares what it writes with the checked-in
files under source/data/. Exit 1 (with the differing names) when the generator and the checked-in
data have drifted apart.

Usage: check_generator.py ROOT GENERATOR FILE [FILE...]
"""

import filecmp
import subprocess
import sys
import tempfile
from pathlib import Path


def main():
    root, generator, files = Path(sys.argv[1]), sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([sys.executable, str(root / "tools" / generator), scratch], check=True,
                       stdout=subprocess.DEVNULL)
        differing = [f for f in files
                     if not filecmp.cmp(Path(scratch) / f, root / "source" / "data" / f, shallow=False)]
    if differing:
        print(f"{generator}: output differs from the checked-in {', '.join(differing)}", file=sys.stderr)
        return 1
    print(f"{generator}: {', '.join(files)} up to date")
    return 0


if __name__ == "__main__":
    sys.exit(main())
