#!/usr/bin/python3
"""Matching a look from another photo, measured on real photos.

Every photo of photos.txt is rendered with each built-in look (the truth, film colour on) and
without one (no match). Then, for every pair of the chosen set and each look, each photo of the
pair is rendered with "--match" and its partner's graded render as the reference, and compared
with its own truth. With --self each photo is also matched to its own graded render.

Prints one line per case (mean CIEDE2000 against the truth: no match, match) and, per kind of
look (colour, film, black and white), the mean, how many cases end worse than no match and the
worst of them.

    bench/match/match_pairs.py --k58 build/k58 --set tune
    bench/match/match_pairs.py --k58 build/k58 --set held --self

Needs Debian's python3-numpy and python3-pil, and the photos' packages (photos.txt names them;
a photo whose file is missing is left out, saying so).
"""
import argparse
import bz2
import concurrent.futures
import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
# Grain, halation and vignette are left out of every render: they are not colour, and grain
# differs pixel by pixel.
PLAIN = ["--set", "grain=0", "--set", "halation=0", "--set", "vignette=0"]
KINDS = {"Film Stocks": "film", "Black & White": "black and white"}


def rcc_member(archive, member):
    """One file out of a Qt resource archive (some packages ship their photos only in these)."""
    d = open(archive, "rb").read()
    if d[:4] != b"qres":
        raise ValueError(f"{archive} is not a Qt resource archive")
    version, tree, data, names = struct.unpack(">IIII", d[4:20])
    size = 22 if version >= 2 else 14

    def name(off):
        (n,) = struct.unpack(">H", d[names + off:names + off + 2])
        return d[names + off + 6:names + off + 6 + 2 * n].decode("utf-16-be")

    node, parts = 0, [p for p in member.split("/") if p]
    for part in parts:
        p = tree + node * size
        (flags,) = struct.unpack(">H", d[p + 4:p + 6])
        count, first = struct.unpack(">II", d[p + 6:p + 14])
        node = next((c for c in range(first, first + count)
                     if name(struct.unpack(">I", d[tree + c * size:tree + c * size + 4])[0]) == part), None)
        if not flags & 2 or node is None:
            raise KeyError(f"{member} is not in {archive}")
    p = tree + node * size
    (flags,) = struct.unpack(">H", d[p + 4:p + 6])
    (off,) = struct.unpack(">I", d[p + 10:p + 14])
    (n,) = struct.unpack(">I", d[data + off:data + off + 4])
    blob = d[data + off + 4:data + off + 4 + n]
    return zlib.decompress(blob[4:]) if flags & 1 else blob


def open_photo(path):
    """A photo as photos.txt names it: an image file, a member of a Qt resource archive
    ("ARCHIVE.rcc:/member"), or SciPy's raccoon (a bz2 stream of 768 x 1024 RGB bytes)."""
    if ".rcc:" in path:
        archive, member = path.split(".rcc:", 1)
        return Image.open(io.BytesIO(rcc_member(archive + ".rcc", member)))
    if path.endswith("/face.dat"):
        raw = np.frombuffer(bz2.decompress(open(path, "rb").read()), np.uint8)
        return Image.fromarray(raw.reshape(768, 1024, 3))
    return Image.open(path)


def photos(wanted, root="/"):
    out = []
    with open(os.path.join(HERE, "photos.txt"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) != 4 or parts[0].startswith("#") or parts[0] != wanted:
                continue
            _, name, package, path = parts
            path = os.path.join(root, path.lstrip("/"))
            if not os.path.exists(path.split(".rcc:")[0] + (".rcc" if ".rcc:" in path else "")):
                print(f"skipped {name}: {path} is missing (Debian package {package})", file=sys.stderr)
                continue
            out.append((name, package, path))
    return out


def pairs(listed):
    """Photo k with photo k + half the set: never two photos of one package."""
    n = len(listed)
    half = n // 2
    out = []
    for k in range(n):
        a, b = listed[k], listed[(k + half) % n]
        if a[1] != b[1] and (b[0], a[0]) not in out:
            out.append((a[0], b[0]))
    return out


def looks():
    with open(os.path.join(REPO, "resources", "Looks", "looks.json"), encoding="utf-8") as f:
        entries = json.load(f)
    return [(e["id"], KINDS.get(e.get("group", ""), "colour"), bool(e.get("film"))) for e in entries]


def srgb_to_lab(rgb):
    c = rgb.astype(np.float64) / 255.0
    lin = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    m = np.array([[0.4124564, 0.3575761, 0.1804375], [0.2126729, 0.7151522, 0.0721750], [0.0193339, 0.1191920, 0.9503041]])
    xyz = lin @ m.T / np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > (6 / 29) ** 3, np.cbrt(xyz), xyz / (3 * (6 / 29) ** 2) + 4 / 29)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]), 200 * (f[..., 1] - f[..., 2])], -1)


def delta_e00(lab1, lab2):
    L1, a1, b1 = lab1[..., 0], lab1[..., 1], lab1[..., 2]
    L2, a2, b2 = lab2[..., 0], lab2[..., 1], lab2[..., 2]
    C1, C2 = np.hypot(a1, b1), np.hypot(a2, b2)
    Cm = (C1 + C2) / 2
    G = 0.5 * (1 - np.sqrt(Cm**7 / (Cm**7 + 25.0**7)))
    a1p, a2p = (1 + G) * a1, (1 + G) * a2
    C1p, C2p = np.hypot(a1p, b1), np.hypot(a2p, b2)
    h1p = np.degrees(np.arctan2(b1, a1p)) % 360
    h2p = np.degrees(np.arctan2(b2, a2p)) % 360
    dLp, dCp = L2 - L1, C2p - C1p
    dh = h2p - h1p
    dh = np.where(dh > 180, dh - 360, np.where(dh < -180, dh + 360, dh))
    dh = np.where(C1p * C2p == 0, 0, dh)
    dHp = 2 * np.sqrt(C1p * C2p) * np.sin(np.radians(dh / 2))
    Lpm, Cpm = (L1 + L2) / 2, (C1p + C2p) / 2
    hs = h1p + h2p
    hpm = np.where(np.abs(h1p - h2p) > 180, np.where(hs < 360, hs + 360, hs - 360), hs) / 2
    hpm = np.where(C1p * C2p == 0, hs, hpm)
    T = (1 - 0.17 * np.cos(np.radians(hpm - 30)) + 0.24 * np.cos(np.radians(2 * hpm))
         + 0.32 * np.cos(np.radians(3 * hpm + 6)) - 0.20 * np.cos(np.radians(4 * hpm - 63)))
    dtheta = 30 * np.exp(-(((hpm - 275) / 25) ** 2))
    Rc = 2 * np.sqrt(Cpm**7 / (Cpm**7 + 25.0**7))
    Sl = 1 + 0.015 * (Lpm - 50) ** 2 / np.sqrt(20 + (Lpm - 50) ** 2)
    Sc, Sh = 1 + 0.045 * Cpm, 1 + 0.015 * Cpm * T
    Rt = -np.sin(np.radians(2 * dtheta)) * Rc
    return np.sqrt((dLp / Sl) ** 2 + (dCp / Sc) ** 2 + (dHp / Sh) ** 2 + Rt * (dCp / Sc) * (dHp / Sh))


def mean_delta_e(a, b):
    x, y = Image.open(a).convert("RGB"), Image.open(b).convert("RGB")
    if x.size != y.size:
        y = y.resize(x.size, Image.BILINEAR)
    return float(delta_e00(srgb_to_lab(np.asarray(x)), srgb_to_lab(np.asarray(y))).mean())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--k58", required=True, help="the k58 executable")
    ap.add_argument("--set", default="held", choices=["tune", "held", "held2", "held3", "held4", "held5"])
    ap.add_argument("--root", default="/", help="where the photos' packages are unpacked (default: installed)")
    ap.add_argument("--looks", help="comma-separated look ids (default: every built-in look)")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--work", help="folder for the renders (default: a new temporary folder)")
    ap.add_argument("--self", action="store_true", help="also match each photo to its own graded render")
    ap.add_argument("--size", type=int, default=640, help="long edge of the photos as given to k58")
    args = ap.parse_args()

    k58 = os.path.abspath(args.k58)
    work = args.work or tempfile.mkdtemp(prefix="k58-match-")
    os.makedirs(work, exist_ok=True)
    listed = photos(args.set, args.root)
    chosen = looks()
    if args.looks:
        ids = args.looks.split(",")
        chosen = [l for l in chosen if l[0] in ids]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QUILLFERN_SUPPORT=os.path.join(work, "support"))
    os.makedirs(env["QUILLFERN_SUPPORT"], exist_ok=True)

    inputs = {}
    for name, _, path in listed:
        out = os.path.join(work, f"{name}.png")
        if not os.path.exists(out):
            im = open_photo(path).convert("RGB")
            im.thumbnail((args.size, args.size), Image.LANCZOS)
            im.save(out)
        inputs[name] = out

    def render(src, out, extra):
        if os.path.exists(out):
            return
        cmd = [k58, "--render", src, out + ".part", "--format", "png"] + extra
        r = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=600)
        if r.returncode != 0:
            raise RuntimeError(" ".join(cmd) + "\n" + r.stdout + r.stderr)
        os.replace(out + ".part", out)

    def truth(name, look):
        return os.path.join(work, f"{name}-{look}.png")

    def none(name):
        return os.path.join(work, f"{name}-none.png")

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(render, inputs[n], none(n), PLAIN + ["--set", "filmOn=false"]) for n in inputs]
        for n in inputs:
            for look, _, film in chosen:
                extra = ["--look", look] + (["--film"] if film else []) + PLAIN
                if not film:
                    extra += ["--set", "filmOn=false"]
                jobs.append(pool.submit(render, inputs[n], truth(n, look), extra))
        for j in jobs:
            j.result()

        cases = []
        for a, b in pairs(listed):
            for photo, reference in ((a, b), (b, a)):
                for look, kind, _ in chosen:
                    cases.append((photo, reference, look, kind))
        if args.self:
            for n in inputs:
                for look, kind, _ in chosen:
                    cases.append((n, n, look, kind))

        def matched(case):
            photo, reference, look, _ = case
            out = os.path.join(work, f"{photo}-{look}-from-{reference}.png")
            render(inputs[photo], out, ["--match", truth(reference, look)] + PLAIN + ["--set", "filmOn=false"])
            return mean_delta_e(none(photo), truth(photo, look)), mean_delta_e(out, truth(photo, look))

        results = list(pool.map(matched, cases))

    # A reference whose own photo has no colour (99 in 100 pixels within CIELAB chroma 2): under a
    # colour look it is a toned black-and-white picture, and nothing in it tells the look apart
    # from a print's. Its cases are counted in their kind and also left out in rows of their own.
    def colourless(name):
        lab = srgb_to_lab(np.asarray(Image.open(none(name)).convert("RGB")))
        return float(np.percentile(np.hypot(lab[..., 1], lab[..., 2]), 99)) < 2.0

    grey = {n for n in inputs if colourless(n)}

    print(f"# {args.set} set: {len(listed)} photos, {len(pairs(listed))} pairs, {len(chosen)} looks; renders in {work}")
    print(f"# photos without colour of their own: {', '.join(sorted(grey)) or 'none'}")
    print(f"{'case':<44} {'kind':<16} {'none':>6} {'match':>6}")
    groups = {}
    for (photo, reference, look, kind), (before, after) in zip(cases, results):
        group = ("own copy, " if photo == reference else "") + kind
        print(f"{photo + ' <- ' + reference + ' ' + look:<44} {group:<16} {before:6.2f} {after:6.2f}")
        groups.setdefault(group, []).append((before, after, f"{photo} <- {reference} {look}"))
        if photo != reference and grey and reference not in grey:
            groups.setdefault(kind + ", ref in colour", []).append((before, after, f"{photo} <- {reference} {look}"))
    print()
    print(f"{'kind':<30} {'cases':>5} {'none':>6} {'match':>6} {'worse':>5} {'by 1+':>5}  worst vs none")
    for group in sorted(groups):
        rows = groups[group]
        before = sum(r[0] for r in rows) / len(rows)
        after = sum(r[1] for r in rows) / len(rows)
        worse = sum(1 for r in rows if r[1] > r[0])
        far = sum(1 for r in rows if r[1] > r[0] + 1.0)
        w = max(rows, key=lambda r: r[1] - r[0])
        print(f"{group:<30} {len(rows):5d} {before:6.2f} {after:6.2f} {worse:5d} {far:5d}  {w[1] - w[0]:+.2f} ({w[2]})")
    other = [r for g, rows in groups.items() if not g.startswith("own") and not g.endswith("in colour") for r in rows]
    if other:
        before = sum(r[0] for r in other) / len(other)
        after = sum(r[1] for r in other) / len(other)
        print(f"{'all pairs':<30} {len(other):5d} {before:6.2f} {after:6.2f} "
              f"{sum(1 for r in other if r[1] > r[0]):5d} {sum(1 for r in other if r[1] > r[0] + 1.0):5d}")


if __name__ == "__main__":
    main()
