#!/usr/bin/python3
"""Share of an independent renderer's ink that zuv-host's view covers.

For each drawing, ezdxf's drawing add-on (matplotlib backend) and
zuv-render-view (the host's geometry module and primitive painter, the same
code the view paints with) draw model space into a W x H image of the same
window; the window is the drawing's extents as ezdxf measures them
(ezdxf.bbox), filling --fill of the image as in the view, unless --window is
given. Ink is every pixel that differs from
the background; zuv-host's ink is widened by --tolerance pixels (line
widths, anti-aliasing and glyph shapes differ between the renderers). The
figure is |ezdxf ink within zuv-host ink| / |ezdxf ink|.

    /usr/bin/python3 compare.py --tool build/bin/zuv-render-view [--size 800 600]
        [--window X0 Y0 X1 Y1 | --fill 0.95] [--keep DIR] [--tolerance 2]
        [--list FILE] DRAWING...
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import logging  # noqa: E402

import ezdxf  # noqa: E402
from ezdxf import bbox, recover  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402

logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
BACKGROUND = np.array([0x21, 0x28, 0x30]) / 255.0


def load(path):
    try:
        doc = ezdxf.readfile(path)
    except Exception:
        doc, _ = recover.readfile(path)
    # ezdxf stops at a text whose style is not in the style table (other
    # programs write such files; the style's font is then the default one)
    for layout in doc.layouts_and_blocks():
        for e in layout:
            name = e.dxf.get("style") if e.dxftype() in ("TEXT", "MTEXT", "ATTRIB", "ATTDEF") else None
            if name and not doc.styles.has_entry(name):
                doc.styles.new(name)
    return doc


def extents(msp):
    box = bbox.extents((e for e in msp if e.dxftype() not in ("XLINE", "RAY")), fast=False)
    if not box.has_data:
        return None
    (x0, y0, _), (x1, y1, _) = box.extmin, box.extmax
    if x1 - x0 <= 0 and y1 - y0 <= 0:
        return None
    return x0, y0, x1, y1


def around(window, fill):
    """The window grown about its centre so that the extents fill `fill` of it.

    Without a margin a line on the extents' edge falls on the image's last
    pixel row or column, which one renderer draws and the other, by rounding,
    may leave out: a difference no user sees, as the view leaves a margin.
    """
    x0, y0, x1, y1 = window
    cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 / fill, (y1 - y0) / 2 / fill
    return cx - hw, cy - hh, cx + hw, cy + hh


def fitted(window, width, height):
    """The window widened to the image's aspect, centred (as zuv-render-view)."""
    x0, y0, x1, y1 = window
    w, h = max(x1 - x0, 1e-9), max(y1 - y0, 1e-9)
    scale = min(width / w, height / h)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = width / scale / 2, height / scale / 2
    return cx - hw, cy - hh, cx + hw, cy + hh


def render_ezdxf(doc, window, width, height, png):
    fig = plt.figure(figsize=(width / 100, height / 100), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    ctx = RenderContext(doc)
    out = MatplotlibBackend(ax)
    Frontend(ctx, out).draw_layout(doc.modelspace(), finalize=False)
    x0, y0, x1, y1 = fitted(window, width, height)
    ax.set_xlim(x0, x1)
    ax.set_ylim(y0, y1)
    ax.set_aspect("auto")
    fig.patch.set_facecolor(BACKGROUND)
    ax.set_facecolor(BACKGROUND)
    fig.savefig(png, dpi=100, facecolor=BACKGROUND)
    plt.close(fig)


def ink(png):
    img = mpimg.imread(png)[:, :, :3]
    return np.abs(img - BACKGROUND).max(axis=2) > 0.12


def widen(mask, r):
    out = mask.copy()
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            if dx * dx + dy * dy > r * r:
                continue
            shifted = np.zeros_like(mask)
            ys = slice(max(dy, 0), mask.shape[0] + min(dy, 0))
            yd = slice(max(-dy, 0), mask.shape[0] + min(-dy, 0))
            xs = slice(max(dx, 0), mask.shape[1] + min(dx, 0))
            xd = slice(max(-dx, 0), mask.shape[1] + min(-dx, 0))
            shifted[yd, xd] = mask[ys, xs]
            out |= shifted
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--size", nargs=2, type=int, default=(800, 600))
    ap.add_argument("--window", nargs=4, type=float)
    ap.add_argument("--tolerance", type=int, default=2)
    ap.add_argument("--fill", type=float, default=0.95,
                    help="share of the image the extents fill (as the view's Zoom Grenzen); "
                         "not applied to --window")
    ap.add_argument("--keep")
    ap.add_argument("--list", help="a file naming one drawing per line (# starts a comment)")
    ap.add_argument("drawings", nargs="*")
    args = ap.parse_args()
    if args.list:
        with open(args.list) as f:
            args.drawings += [ln.split("#")[0].strip() for ln in f if ln.split("#")[0].strip()]
    if not args.drawings:
        ap.error("no drawings given")
    stems = [os.path.splitext(os.path.basename(p))[0] for p in args.drawings]
    width, height = args.size
    results = []
    tmp = args.keep or tempfile.mkdtemp(prefix="zuv-ink-")
    os.makedirs(tmp, exist_ok=True)
    for path, stem in zip(args.drawings, stems):
        # a name shared by several drawings is told apart by its folder
        name = stem if stems.count(stem) == 1 else os.path.basename(os.path.dirname(path)) + "/" + stem
        doc = load(path)
        window = args.window or extents(doc.modelspace())
        if window is None:
            print(f"{name:28s}  (empty)")
            continue
        if not args.window:
            window = around(window, args.fill)
        ref = os.path.join(tmp, name.replace("/", "_") + ".ezdxf.png")
        ours = os.path.join(tmp, name.replace("/", "_") + ".zuv.png")
        render_ezdxf(doc, window, width, height, ref)
        subprocess.run([args.tool, path, ours, str(width), str(height), "--window",
                        *(repr(v) for v in window)], check=True, stdout=subprocess.DEVNULL)
        e, z = ink(ref), ink(ours)
        total = int(e.sum())
        covered = int((e & widen(z, args.tolerance)).sum())
        share = covered / total if total else 1.0
        extra = int((z & ~widen(e, args.tolerance)).sum())
        results.append(share)
        print(f"{name:28s} {share:6.3f}   ezdxf ink {total:7d} px, zuv-host ink outside it {extra:7d} px")
    if results:
        good = sum(1 for r in results if r >= 0.9)
        print(f"\n{len(results)} drawings: {good} at >= 0.9, median {statistics.median(results):.3f}, "
              f"lowest {min(results):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
