"""Pixel art of the evaluation corpus: Auto's pixel-exact trace against pixel mode, in bytes
and PSNR (rendered back with rsvg-convert, on white), picture by picture, and the medians.

    /usr/bin/python3 bench/trace_pixel_exact.py VTRACER KIND[,KIND] HALF [AUTO-OPTION...]
    e.g. bench/trace_pixel_exact.py build/bin/vtracer/vtracer pixel-shaded held-out
         bench/trace_pixel_exact.py build/bin/vtracer/vtracer pixel-shaded tuning --min-psnr 50
AUTO-OPTIONS are given to Auto (`--preset auto`) after its preset, not to pixel mode.

Needs bench/corpus/eval/split.tsv (bench/eval_corpus.py)."""
import os
import statistics
import subprocess
import sys
import tempfile

import numpy as np

VT, KINDS, HALF, AUTO_OPTIONS = sys.argv[1], sys.argv[2].split(","), sys.argv[3], sys.argv[4:]
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
OUT = tempfile.mkdtemp(prefix="pixel-exact-")


def on_white(path, w, h):
    raw = subprocess.run(["/usr/bin/convert", path, "-background", "white", "-alpha", "remove", "-alpha", "off",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(h, w, 3).astype(float)


rows = [line.rstrip("\n").split("\t") for line in open(os.path.join(ROOT, "bench/corpus/eval/split.tsv"))]
results = []
for kind, half, path in rows:
    if kind not in KINDS or half != HALF:
        continue
    w, h = map(int, subprocess.run(["identify", "-format", "%w %h", path], capture_output=True).stdout.split())
    ref = on_white(path, w, h)
    got = {}
    for label, opt in (("auto", ["--preset", "auto"] + AUTO_OPTIONS), ("pixel", ["--mode", "pixel"])):
        svg = os.path.join(OUT, f"{label}-{os.path.basename(path)}.svg")
        subprocess.run([VT, "-i", path, "-o", svg] + opt, check=True, capture_output=True)
        subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o", svg + ".png", svg], check=True)
        mse = np.mean((ref - on_white(svg + ".png", w, h)) ** 2)
        got[label] = (os.path.getsize(svg), 99.0 if mse == 0 else 10 * np.log10(255 ** 2 / mse))
    got["ratio"] = (got["auto"][0] / got["pixel"][0], 0)
    results.append(got)
    print(f"{os.path.basename(path)}\t{w}x{h}\tauto {got['auto'][0]} B {got['auto'][1]:.2f} dB\t"
          f"pixel {got['pixel'][0]} B {got['pixel'][1]:.2f} dB\t{got['ratio'][0]:.2f}x")
med = lambda label, i: statistics.median(r[label][i] for r in results)
print(f"{len(results)} pictures: auto median {med('auto', 0):.0f} B {med('auto', 1):.2f} dB; "
      f"pixel mode median {med('pixel', 0):.0f} B {med('pixel', 1):.2f} dB; "
      f"ratio of the medians {med('auto', 0) / med('pixel', 0):.2f}; auto's lowest {min(r['auto'][1] for r in results):.2f} dB; "
      f"median ratio per picture {med('ratio', 0):.2f}")
