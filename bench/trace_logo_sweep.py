"""Settings for logos, tried on one half of the evaluation corpus: median PSNR (rendered back
with rsvg-convert, on white), mean PSNR, median bytes and total bytes of each set of switches.

    VT=build/bin/vtracer/vtracer /usr/bin/python3 bench/trace_logo_sweep.py KIND HALF SWITCHES...
    e.g. bench/trace_logo_sweep.py logos-white tuning - "--preset auto" "--preset auto --precision 0"
    ("-" is no switch at all: the default; KIND may be several kinds joined by commas, or "all":
    every kind but the large photos; PER=1 also lists each picture's figures on stderr, OUT=DIR
    keeps the SVGs and renderings there)

Tune on the tuning half only; the held-out half is for reporting. Needs
bench/corpus/eval/split.tsv (bench/eval_corpus.py)."""
import os
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
VT = os.environ.get("VT", os.path.join(ROOT, "build/bin/vtracer/vtracer"))
KIND, HALF = sys.argv[1], sys.argv[2]
CONFIGS = [c.split() if c != "-" else [] for c in sys.argv[3:]]
OUT = os.environ.get("OUT") or tempfile.mkdtemp(prefix="logo-sweep-")


def on_white(path, w, h):
    raw = subprocess.run(["/usr/bin/convert", path, "-background", "white", "-alpha", "remove", "-alpha", "off",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(h, w, 3).astype(float)


rows = [line.rstrip("\n").split("\t") for line in open(os.path.join(ROOT, "bench/corpus/eval/split.tsv"))]
# KIND: one kind, several joined by commas, or "all" (every kind but the large photos)
kinds = {k for k, _, _ in rows if k != "photos-large"} if KIND == "all" else set(KIND.split(","))
pictures = [p for k, h, p in rows if k in kinds and h == HALF]
refs = {}
for p in pictures:
    w, h = map(int, subprocess.run(["identify", "-format", "%w %h", p], capture_output=True).stdout.split())
    refs[p] = (w, h, on_white(p, w, h))


def one(job):
    ci, p = job
    w, h, ref = refs[p]
    # Kinds share file names (a logo on white and on transparency): the kind is in the name, or
    # two traces running side by side would write one file.
    kind = os.path.basename(os.path.dirname(p))
    svg = os.path.join(OUT, f"{ci}-{kind}-{os.path.basename(p)}.svg")
    if subprocess.run([VT, "-i", p, "-o", svg] + CONFIGS[ci], capture_output=True).returncode != 0:
        print(f"FAILED {' '.join(CONFIGS[ci])} {p}", file=sys.stderr)
        return ci, 0, float("nan"), p
    subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o", svg + ".png", svg], check=True)
    mse = np.mean((ref - on_white(svg + ".png", w, h)) ** 2)
    return ci, os.path.getsize(svg), 99.0 if mse == 0 else 10 * np.log10(255 ** 2 / mse), p


with ThreadPoolExecutor(2) as pool:
    results = list(pool.map(one, [(ci, p) for ci in range(len(CONFIGS)) for p in pictures]))
for ci, c in enumerate(CONFIGS):
    r = [x for x in results if x[0] == ci and x[2] == x[2]]
    if os.environ.get("PER"):  # each picture's figures, to see where the error is
        for x in r:
            print(f"  {os.path.basename(x[3])}: {x[2]:.2f} dB {x[1]} B", file=sys.stderr)
    print(f"| {' '.join(c) or '(default)'} | {len(r)} | {statistics.median(x[2] for x in r):.2f} | "
          f"{statistics.mean(x[2] for x in r):.2f} | {statistics.median(x[1] for x in r):.0f} | "
          f"{sum(x[1] for x in r)} |")
