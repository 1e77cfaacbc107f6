"""The evaluation corpus: pictures the tracer was never tuned on, made from Debian
packages (apt-get download, nothing from elsewhere) into bench/corpus/eval/ (git-ignored),
with a fixed split into a tuning half and a held-out half.

    /usr/bin/python3 bench/eval_corpus.py        (bench/trace.sh eval runs it)

Kinds, each from several sources:
  pixel-shaded  game sprites and tiles at 1:1, 16-128 px, more than 64 colours
  pixel-flat    the same, at most 64 colours           (pingus-data, freedink-data,
                                                         freedroid-data, frozen-bubble-data)
  icons         application icons rendered to PNG at 16, 24, 32, 48 and 64 px, on
                transparency                            (breeze-icon-theme, adwaita-icon-theme)
  emoji         the colour bitmaps of fonts-noto-color-emoji (read with python3-fonttools)
  logos-white   application icons at 512 px laid on white
  logos-alpha   the same on transparency                (papirus-icon-theme, breeze-icon-theme)
  scans         pages of the licence texts (base-files) set in DejaVu, turned, blurred and
                noisy on tinted paper, as a scanner gives them, and as clean line art
  photos        photos and painted wallpapers scaled to at most 1024 px (mate-backgrounds,
                ukui-wallpapers, gnome-backgrounds)
  photos-large  the largest photo scaled up to 12 and 24 megapixels (memory and speed)
  screenshots   screenshots with text: the project's own docs/screenshots

The split: a picture belongs to the tuning half when the first byte of the SHA-1 of
"KIND/NAME" is even, else to the held-out half. Tune only on the tuning half.
Writes bench/corpus/eval/split.tsv: kind, half, path.
"""
import hashlib
import os
import random
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
E = os.path.join(ROOT, "bench/corpus/eval")
X = os.path.join(E, "x")
PACKAGES = ["pingus-data", "freedink-data", "freedroid-data", "frozen-bubble-data", "breeze-icon-theme",
            "adwaita-icon-theme", "papirus-icon-theme", "fonts-noto-color-emoji", "python3-fonttools",
            "mate-backgrounds", "ukui-wallpapers", "gnome-backgrounds"]
PER_KIND = 40  # pictures a kind (both halves)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def half(kind, name):
    return "tuning" if hashlib.sha1(f"{kind}/{name}".encode()).digest()[0] % 2 == 0 else "held-out"


def pick(files, n):
    files = sorted(files)
    if len(files) <= n:
        return files
    step = len(files) / n
    return [files[int(i * step)] for i in range(n)]


def walk(sub, exts):
    out = []
    for root, _, files in os.walk(os.path.join(X, sub)):
        for f in files:
            p = os.path.join(root, f)
            if f.lower().endswith(exts) and not os.path.islink(p):
                out.append(p)
    return out


def identify(path, fmt="%w %h %k"):
    return run(["/usr/bin/identify", "-format", fmt + "\n", path + "[0]"]).stdout.decode().split("\n")[0].split()


def fetch():
    debs = os.path.join(E, "debs")
    os.makedirs(debs, exist_ok=True)
    for p in PACKAGES:
        if not any(f.startswith(p + "_") for f in os.listdir(debs)):
            run(["apt-get", "download", p], cwd=debs)
    for f in sorted(os.listdir(debs)):
        run(["dpkg-deb", "-x", os.path.join(debs, f), X])


def out_path(kind, name):
    d = os.path.join(E, kind)
    os.makedirs(d, exist_ok=True)
    return os.path.join(d, name)


def sprites():
    """Game sprites and tiles, 16-128 px, split by colour count."""
    shaded, flat = [], []
    for game, sub in [("pingus", "usr/share/games/pingus"), ("freedink", "usr/share/games/dink"),
                      ("freedroid", "usr/share/games/freedroid"), ("frozen-bubble", "usr/share/games/frozen-bubble")]:
        cands = pick(walk(sub, (".png", ".bmp", ".gif")), 400)
        s, f = [], []
        for p in cands:
            try:
                w, h, k = (int(v) for v in identify(p))
            except (subprocess.CalledProcessError, ValueError):
                continue
            if 16 <= w <= 128 and 16 <= h <= 128:
                (s if k > 64 else f).append(p)
        for lst, into in ((s, shaded), (f, flat)):
            for p in pick(lst, PER_KIND // 4):
                into.append((game, p))
    made = []
    for kind, lst in (("pixel-shaded", shaded), ("pixel-flat", flat)):
        for game, p in lst:
            name = f"{game}-{os.path.splitext(os.path.basename(p))[0]}-{hashlib.sha1(p.encode()).hexdigest()[:6]}.png"
            o = out_path(kind, name)
            if not os.path.exists(o):
                run(["/usr/bin/convert", p + "[0]", "PNG32:" + o])
            made.append((kind, o))
    return made


def icons():
    made = []
    svgs = [("breeze", p) for p in pick(walk("usr/share/icons/breeze/apps", (".svg",)), PER_KIND // 2)]
    svgs += [("adwaita", p) for p in pick(walk("usr/share/icons/Adwaita/scalable", (".svg",)), PER_KIND // 2)]
    sizes = [16, 24, 32, 48, 64]
    for i, (src, p) in enumerate(svgs):
        size = sizes[i % len(sizes)]
        o = out_path("icons", f"{src}-{os.path.splitext(os.path.basename(p))[0]}-{size}.png")
        if not os.path.exists(o):
            run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", o, p])
        made.append(("icons", o))
    return made


def logos():
    made = []
    svgs = [("papirus", p) for p in pick(walk("usr/share/icons/Papirus/64x64/apps", (".svg",)), PER_KIND // 2)]
    svgs += [("breeze", p) for p in pick(walk("usr/share/icons/breeze/apps/48", (".svg",)), PER_KIND // 2)]
    for src, p in svgs:
        base = f"{src}-{os.path.splitext(os.path.basename(p))[0]}"
        a, w = out_path("logos-alpha", base + ".png"), out_path("logos-white", base + ".png")
        if not os.path.exists(w):
            run(["rsvg-convert", "-w", "512", "-h", "512", "-o", a, p])
            run(["/usr/bin/convert", a, "-background", "white", "-alpha", "remove", "-alpha", "off", w])
        made += [("logos-alpha", a), ("logos-white", w)]
    return made


def emoji():
    font = os.path.join(X, "usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")
    if not os.path.exists(font):
        return []
    code = f"""
import sys, os
from fontTools.ttLib import TTFont
f = TTFont({font!r})
strikes = f["CBDT"].strikeData
glyphs = sorted(strikes[0].keys())
step = max(1, len(glyphs) // {PER_KIND})
for g in glyphs[::step][:{PER_KIND}]:
    data = strikes[0][g]
    data.decompile()
    open(os.path.join({os.path.join(E, 'emoji')!r}, g + ".png"), "wb").write(data.imageData)
"""
    os.makedirs(os.path.join(E, "emoji"), exist_ok=True)
    env = dict(os.environ, PYTHONPATH=os.path.join(X, "usr/lib/python3/dist-packages"))
    run(["/usr/bin/python3", "-c", code], env=env)
    made = []
    for f in sorted(os.listdir(os.path.join(E, "emoji"))):
        o = os.path.join(E, "emoji", f)
        run(["/usr/bin/convert", o, "PNG32:" + o])  # one layout for every decoder
        made.append(("emoji", o))
    return made


def scans():
    texts = sorted(os.path.join("/usr/share/common-licenses", f) for f in os.listdir("/usr/share/common-licenses")
                   if f in ("GPL-2", "LGPL-3", "Apache-2.0", "MPL-1.1", "CC0-1.0", "GFDL-1.3"))
    made = []
    for i in range(PER_KIND // 2):
        lines = [line.strip() for line in open(texts[i % len(texts)], encoding="utf-8", errors="replace")
                 if line.strip()][20 + 12 * (i // 6):34 + 12 * (i // 6)]
        labels = ["label:" + line.replace("%", "%%") for line in lines]
        font = ["DejaVu-Serif", "DejaVu-Sans", "DejaVu-Sans-Mono"][i % 3]
        # A scan: turned, blurred, noisy, on tinted paper.
        o = out_path("scans", f"scan-{i:02d}.png")
        if not os.path.exists(o):
            paper = ["#f4f1e8", "#ffffff", "#ecece6", "#f7f2df"][i % 4]
            run(["/usr/bin/convert", "-background", paper, "-fill", ["#202020", "#101018", "#302820"][i % 3], "-font",
                 font, "-pointsize", str(22 + 3 * (i % 4))] + labels +
                ["-gravity", "West", "-append", "+repage", "-bordercolor", paper, "-border", "36", "-background", paper,
                 "-rotate", str(-0.4 + 0.15 * (i % 6)), "-blur", f"0x{0.7 + 0.2 * (i % 3)}", "-seed", str(100 + i),
                 "-attenuate", "0.6", "+noise", "Gaussian", "-alpha", "off", "+repage", o])
        made.append(("scans", o))
        # Line art: the same page clean, black on white.
        o = out_path("scans", f"lineart-{i:02d}.png")
        if not os.path.exists(o):
            run(["/usr/bin/convert", "-background", "white", "-fill", "black", "-font", font, "-pointsize",
                 str(20 + 4 * (i % 3))] + labels[:8] + ["-gravity", "West", "-append", "+repage", "-bordercolor",
                                                        "white", "-border", "20", "-alpha", "off", o])
        made.append(("scans", o))
    return made


def photos():
    srcs = walk("usr/share/backgrounds/mate/nature", (".jpg", ".png"))
    srcs += [p for p in walk("usr/share/backgrounds", (".jpg",)) if "/mate/" not in p and "/gnome/" not in p]
    srcs += walk("usr/share/backgrounds/gnome", (".webp", ".jpg", ".png"))
    made = []
    for p in pick(srcs, PER_KIND):
        o = out_path("photos", os.path.splitext(os.path.basename(p))[0] + ".png")
        if not os.path.exists(o):
            run(["/usr/bin/convert", p + "[0]", "-background", "white", "-alpha", "remove", "-alpha", "off",
                 "-resize", "1024x1024>", o])
        made.append(("photos", o))
    # The largest photo, scaled up: 12 and 24 megapixels.
    largest = os.path.join(X, "usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg")
    for name, size in (("photo-12mp.jpg", "4000x3000!"), ("photo-24mp.jpg", "6000x4000!")):
        o = out_path("photos-large", name)
        if not os.path.exists(o):
            run(["/usr/bin/convert", largest, "-resize", size, "-quality", "92", o])
        made.append(("photos-large", o))
    return made


def screenshots():
    d = os.path.join(ROOT, "docs/screenshots")
    made = []
    for f in sorted(os.listdir(d)):
        if f.endswith(".png"):
            o = out_path("screenshots", f)
            if not os.path.exists(o):
                run(["/usr/bin/convert", os.path.join(d, f), "-background", "white", "-alpha", "remove", "-alpha",
                     "off", o])
            made.append(("screenshots", o))
    return made


def main():
    split = os.path.join(E, "split.tsv")
    if os.path.exists(split):
        return
    os.makedirs(E, exist_ok=True)
    fetch()
    made = sprites() + icons() + logos() + emoji() + scans() + photos() + screenshots()
    with open(split + ".part", "w") as out:
        for kind, path in made:
            out.write(f"{kind}\t{half(kind, os.path.basename(path))}\t{os.path.relpath(path, ROOT)}\n")
    os.replace(split + ".part", split)
    counts = {}
    for kind, path in made:
        counts.setdefault((kind, half(kind, os.path.basename(path))), 0)
        counts[(kind, half(kind, os.path.basename(path)))] += 1
    for k in sorted(counts):
        print(f"{k[0]}\t{k[1]}\t{counts[k]}")


main()
