"""Runs the tracer benchmark; see trace.sh. Fidelity: the SVG rasterised back at the
input's size with rsvg-convert, composited on white, against the input composited on
white: PSNR (dB, on RGB) and SSIM (grey, 11x11 Gaussian window, sigma 1.5)."""
import json
import os
import re
import resource
import statistics
import subprocess
import sys
import time

import numpy as np

VT, CORPUS = sys.argv[1], sys.argv[2]
# The in-process timing of ours (trace_speed_bench: decoding, tracing and the SVG text,
# the span the reference is timed over), beside the process's; none when unset.
INPROC = os.environ.get("INPROC")
OUT = "bench/out"
X = os.path.join(CORPUS, "x/usr/share")
NODE_DIR = os.path.abspath("bench/node")
os.makedirs(OUT, exist_ok=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def child_cpu(cmd):
    """CPU seconds (user + system) of one child process."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0:
        raise RuntimeError(f"{cmd}: {r.stderr.decode()[:300]}")
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def pixels_on_white(path, w=None, h=None):
    size = ["-resize", f"{w}x{h}!"] if w else []
    raw = run(["/usr/bin/convert", path] + size + ["-background", "white", "-alpha", "remove", "-alpha", "off",
                                                   "-depth", "8", "rgb:-"]).stdout
    return raw


def size_of(path):
    out = run(["/usr/bin/identify", "-format", "%w %h\n", path]).stdout.decode().split()
    return int(out[0]), int(out[1])


def load(path, w, h):
    return np.frombuffer(pixels_on_white(path), dtype=np.uint8).reshape(h, w, 3).astype(np.float64)


def rasterise(svg, w, h):
    png = svg + ".png"
    run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o", png, svg])
    return load(png, w, h)


def psnr(a, b):
    mse = np.mean((a - b) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def gauss(img):
    """Separable 11-tap Gaussian (sigma 1.5), edges repeated."""
    k = np.exp(-0.5 * (np.arange(-5, 6) / 1.5) ** 2)
    k /= k.sum()
    for axis in (0, 1):
        pad = [(5, 5) if a == axis else (0, 0) for a in range(2)]
        p = np.pad(img, pad, mode="edge")
        n = img.shape[axis]
        img = sum(k[i] * (p[i:i + n] if axis == 0 else p[:, i:i + n]) for i in range(11))
    return img


def ssim(a, b):
    ga = a @ [0.299, 0.587, 0.114]
    gb = b @ [0.299, 0.587, 0.114]
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    ma, mb = gauss(ga), gauss(gb)
    va, vb, cov = gauss(ga * ga) - ma * ma, gauss(gb * gb) - mb * mb, gauss(ga * gb) - ma * mb
    s = ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2))
    return float(np.mean(s))


def pick(files, n):
    files = sorted(files)
    if len(files) <= n:
        return files
    step = len(files) / n
    return [files[int(i * step)] for i in range(n)]


# ---- corpus ----
def prepare():
    sets = {}
    icons = [os.path.join(X, "icons/Papirus/64x64/apps", f)
             for f in os.listdir(os.path.join(X, "icons/Papirus/64x64/apps")) if f.endswith(".svg")]
    icons = [p for p in icons if not os.path.islink(p)]
    logos_a, logos_w = [], []
    for i, svg in enumerate(pick(icons, 50)):
        a = f"{OUT}/corpus/logo-alpha-{i:02d}.png"
        wpath = f"{OUT}/corpus/logo-white-{i:02d}.png"
        if not os.path.exists(wpath):
            os.makedirs(os.path.dirname(a), exist_ok=True)
            run(["rsvg-convert", "-w", "512", "-h", "512", "-o", a, svg])
            run(["/usr/bin/convert", a, "-background", "white", "-alpha", "remove", "-alpha", "off", wpath])
        logos_a.append(a)
        logos_w.append(wpath)
    sets["logos-white"], sets["logos-alpha"] = logos_w, logos_a

    photos_src = [os.path.join(X, "backgrounds/gnome", f) for f in os.listdir(os.path.join(X, "backgrounds/gnome"))
                  if f.endswith((".webp", ".jpg", ".png"))]
    pimg = os.path.join(X, "games/pingus/data/images")
    photos_src += [os.path.join(pimg, "story", f) for f in os.listdir(os.path.join(pimg, "story"))
                   if f.endswith((".png", ".jpg"))]
    photos_src += pick([os.path.join(pimg, "textures", f) for f in os.listdir(os.path.join(pimg, "textures"))
                        if f.endswith((".png", ".jpg"))], 10)
    photos = []
    for i, src in enumerate(sorted(photos_src)):
        p = f"{OUT}/corpus/photo-{i:02d}.png"
        if not os.path.exists(p):
            run(["/usr/bin/convert", src + "[0]", "-background", "white", "-alpha", "remove", "-alpha", "off",
                 "-resize", "1024x1024>", p])
        photos.append(p)
    sets["photos"] = photos

    sprites = []
    for root, _, files in os.walk(pimg):
        for f in files:
            if f.endswith(".png"):
                p = os.path.join(root, f)
                w, h = size_of(p)
                if 16 <= w <= 96 and 16 <= h <= 96:
                    sprites.append(p)
    pixel = []
    for i, src in enumerate(pick(sprites, 50)):
        p = f"{OUT}/corpus/pixel-{i:02d}.png"
        if not os.path.exists(p):
            run(["/usr/bin/convert", src + "[0]", "PNG32:" + p])
        pixel.append(p)
    sets["pixel"] = pixel

    bw = []
    for i, src in enumerate(logos_w):
        p = f"{OUT}/corpus/bw-{i:02d}.png"
        if not os.path.exists(p):
            run(["/usr/bin/convert", src, "-colorspace", "gray", "-threshold", "50%", "-type", "bilevel",
                 "PNG24:" + p])
            run(["/usr/bin/convert", p, p.replace(".png", ".pbm")])
        bw.append(p)
    sets["bw"] = bw

    # Scans of text: pages of the licence texts (base-files) set in DejaVu (fonts-dejavu-core)
    # at about 200 dpi, slightly turned, blurred and noisy on tinted paper, as a scanner gives them.
    texts = sorted(os.path.join("/usr/share/common-licenses", f) for f in os.listdir("/usr/share/common-licenses")
                   if f in ("GPL-3", "LGPL-2.1", "Apache-2.0", "MPL-2.0", "Artistic"))
    scans = []
    for i in range(10):
        p = f"{OUT}/corpus/scan-{i:02d}.png"
        if not os.path.exists(p):
            lines = [line.strip() for line in open(texts[i % len(texts)], encoding="utf-8", errors="replace")
                     if line.strip()][10 + 16 * (i // 5):26 + 16 * (i // 5)]
            paper = ["#f6f3ec", "#ffffff", "#eeeeea", "#f8f4e4", "#fbfbfb"][i % 5]
            # One label per line (% starts an escape in label text), stacked.
            args = ["/usr/bin/convert", "-background", paper, "-fill", ["#222", "#111", "#333"][i % 3],
                    "-font", ["DejaVu-Serif", "DejaVu-Sans"][i % 2], "-pointsize", str(24 + 2 * (i % 3))]
            args += ["label:" + line.replace("%", "%%") for line in lines]
            run(args + ["-gravity", "West", "-append", "+repage", "-bordercolor", paper, "-border", "40",
                        "-background", paper, "-rotate", str(0.2 + 0.1 * (i % 4)), "-blur", "0x1", "-seed", str(i),
                        "-attenuate", "0.5", "+noise", "Gaussian", "-alpha", "off", "+repage", p])
        scans.append(p)
    sets["scans"] = scans
    return sets




def trace_reference(src, svg, preset):
    r = run(["node", os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference_tracer.js"), src, svg, preset])
    return json.loads(r.stdout)["cpu"]


def trace_in_process(src, svg, opt):
    """CPU seconds of ours inside a running process; its SVG must be the vtracer program's."""
    other = svg + ".inproc.svg"
    r = run([INPROC, "-i", src, "-o", other] + opt)
    same = open(other, "rb").read() == open(svg, "rb").read()
    os.remove(other)
    if not same:
        raise RuntimeError(f"the in-process SVG of {src} differs from vtracer's")
    return json.loads(r.stdout)["cpu"]


def measure(tool, src, svg, ref):
    h, w = ref.shape[:2]
    back = rasterise(svg, w, h)
    data = open(svg, "rb").read()
    return {"bytes": len(data), "paths": len(re.findall(rb"<path", data)), "psnr": psnr(ref, back),
            "ssim": ssim(ref, back)}


def prepare_eval():
    """The evaluation corpus (bench/eval_corpus.py): sets named KIND/HALF."""
    sets = {}
    for line in open(os.path.join(CORPUS, "eval/split.tsv")):
        kind, half, path = line.rstrip("\n").split("\t")
        sets.setdefault(f"{kind}/{half}", []).append(path)
    return sets


# Each kind of the evaluation corpus is traced like the set of the first corpus it is like.
EVAL_LIKE = {"pixel-shaded": "pixel", "pixel-flat": "pixel", "icons": "logos-alpha", "emoji": "logos-alpha",
             "logos-white": "logos-white", "logos-alpha": "logos-alpha", "scans": "scans", "photos": "photos",
             "photos-large": "photos-large", "screenshots": "logos-white"}


def main():
    evaluating = os.environ.get("EVAL") == "1"
    sets = prepare_eval() if evaluating else prepare()
    runs = {  # set: [(label, kind, option)]
        "logos-white": [("ours default", "ours", []), ("vtracer poster", "ref", "poster")],
        "logos-alpha": [("ours default", "ours", []), ("vtracer poster", "ref", "poster")],
        "photos": [("ours photo", "ours", ["--preset", "photo"]), ("ours poster", "ours", ["--preset", "poster"]),
                   ("vtracer poster", "ref", "poster"), ("vtracer photo", "ref", "photo")],
        "pixel": [("ours pixel", "ours", ["--mode", "pixel"]), ("vtracer pixel", "ref", "pixel")],
        "bw": [("ours bw", "ours", ["--preset", "bw"]), ("potrace", "potrace", None), ("vtracer bw", "ref", "bw")],
        "scans": [],
        "photos-large": [],
    }
    # The mixed corpus: every set traced with auto and with each single preset of ours.
    mixed = [("ours auto", "ours", ["--preset", "auto"]), ("ours default", "ours", []),
             ("ours bw", "ours", ["--preset", "bw"]), ("ours photo", "ours", ["--preset", "photo"]),
             ("ours poster", "ours", ["--preset", "poster"])]
    for name in runs:
        runs[name] = runs[name][:1] + [m for m in mixed if m[0] not in [r[0] for r in runs[name]]] + runs[name][1:]
    # The large photos: ours and the reference's photo preset, for memory and speed per megapixel.
    runs["photos-large"] = [("ours auto", "ours", ["--preset", "auto"]), ("vtracer photo", "ref", "photo")]
    if evaluating:
        # The reference on every kind, for speed per megapixel.
        for name, like in EVAL_LIKE.items():
            extra = [] if any(k == "ref" for _, k, _ in runs[like]) else [("vtracer poster", "ref", "poster")]
            runs[name] = runs[like] + extra if name != "photos-large" else runs["photos-large"]
        runs = {f"{name}/{half}": runs[name] for name in EVAL_LIKE for half in ("tuning", "held-out")}
    # TOOLS=a,b runs only the tracers of those labels ("ours auto,vtracer poster").
    tools = os.environ.get("TOOLS")
    if tools:
        runs = {name: [r for r in rs if r[0] in tools.split(",")] for name, rs in runs.items()}
    # SETS=a,b runs those sets only, into results-a+b.tsv, so parts can run side by side;
    # the summary covers every results*.tsv in bench/out.
    only = os.environ.get("SETS")
    prefix = "eval" if evaluating else "results"
    with open(f"{OUT}/{prefix}{'-' + only.replace(',', '+').replace('/', '_') if only else ''}.tsv", "w") as tsv:
        tsv.write("set\ttool\tpicture\tcpu_s\tbytes\tpaths\tpsnr\tssim\tpixels\tinproc_s\n")
        for name, pictures in sets.items():
            if only and name not in only.split(","):
                continue
            for src in pictures:
                w, h = size_of(src)
                ref = load(src, w, h)
                for label, kind, opt in runs[name]:
                    if name.startswith("photos-large") and kind == "ours":
                        opt = opt + ["--downscale-to-budget"]
                    svg = f"{OUT}/svg/{name}/{label.replace(' ', '-')}/{os.path.basename(src)}.svg"
                    os.makedirs(os.path.dirname(svg), exist_ok=True)
                    inproc = None
                    try:
                        if kind == "ours":
                            cpu = child_cpu([VT, "-i", src, "-o", svg] + opt)
                            if INPROC:
                                inproc = trace_in_process(src, svg, opt)
                        elif kind == "ref":
                            cpu = trace_reference(os.path.abspath(src), os.path.abspath(svg), opt)
                        else:
                            cpu = child_cpu(["potrace", "-s", "-o", svg, src.replace(".png", ".pbm")])
                        m = measure(label, src, svg, ref)
                    except Exception as e:  # a failure is a result too
                        print(f"FAILED {label} {src}: {e}", file=sys.stderr)
                        continue
                    m.update(set=name, tool=label, picture=os.path.basename(src), cpu=cpu)
                    tsv.write(f"{name}\t{label}\t{m['picture']}\t{cpu:.4f}\t{m['bytes']}\t{m['paths']}\t"
                              f"{m['psnr']:.2f}\t{m['ssim']:.4f}\t{w * h}\t"
                              f"{'' if inproc is None else f'{inproc:.5f}'}\n")
                    tsv.flush()
    rows = []
    for f in sorted(os.listdir(OUT)):
        if f.startswith(prefix) and f.endswith(".tsv"):
            for line in open(os.path.join(OUT, f)).read().splitlines()[1:]:
                c = line.split("\t")
                rows.append({"set": c[0], "tool": c[1], "picture": c[2], "cpu": float(c[3]), "bytes": int(c[4]),
                             "paths": int(c[5]), "psnr": float(c[6]), "ssim": float(c[7]),
                             "mpx": int(c[8]) / 1e6 if len(c) > 8 else 0,
                             "inproc": float(c[9]) if len(c) > 9 and c[9] else None})
    print("| set | tracer | pictures | median CPU s | median CPU s per megapixel | in-process CPU s per megapixel | "
          "median SVG bytes | median paths | median PSNR dB | median SSIM |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name in runs:
        for label, _, _ in runs[name]:
            rs = [r for r in rows if r["set"] == name and r["tool"] == label]
            if not rs:
                continue
            med = lambda k: statistics.median(r[k] for r in rs)
            per = statistics.median(r["cpu"] / r["mpx"] for r in rs) if all(r["mpx"] for r in rs) else float("nan")
            # The reference is timed inside its process: its own figure is the in-process one.
            timed = [r["cpu"] if r["tool"].startswith("vtracer") else r["inproc"] for r in rs]
            inper = (f"{statistics.median(t / r['mpx'] for t, r in zip(timed, rs)):.3f}"
                     if all(t is not None for t in timed) and all(r["mpx"] for r in rs) else "")
            print(f"| {name} | {label} | {len(rs)} | {med('cpu'):.3f} | {per:.3f} | {inper} | {med('bytes'):.0f} | "
                  f"{med('paths'):.0f} | {med('psnr'):.2f} | {med('ssim'):.4f} |")
    # Auto against each single preset on the mixed corpus (only pictures every one of them traced).
    done = {}
    for r in rows:
        done.setdefault((r["set"], r["picture"]), {})[r["tool"]] = r
    labels = [m[0] for m in mixed]
    halves = [("tuning", "/tuning"), ("held-out", "/held-out")] if evaluating else [("", "")]
    for half, suffix in halves:
        common = [v for (name, _), v in done.items() if name.endswith(suffix) and all(l in v for l in labels)]
        print()
        print(f"| mixed corpus {half} | pictures | median PSNR dB | mean PSNR dB | median SSIM | total SVG bytes | "
              "total CPU s |")
        print("|---|---|---|---|---|---|---|")
        for label in labels:
            rs = [v[label] for v in common]
            if not rs:
                continue
            print(f"| {label} | {len(rs)} | {statistics.median(r['psnr'] for r in rs):.2f} | "
                  f"{statistics.mean(r['psnr'] for r in rs):.2f} | {statistics.median(r['ssim'] for r in rs):.4f} | "
                  f"{sum(r['bytes'] for r in rs)} | {sum(r['cpu'] for r in rs):.2f} |")


main()
