#!/usr/bin/python3
"""Choose the drawings from other programs that the ink comparison measures.

The Debian package librecad-data ships a parts library (/usr/share/librecad/
library) and hatch pattern tiles (/usr/share/librecad/patterns), written by
dxflib (QCAD), dxfrw (LibreCAD) and a writer that names itself nowhere (most pattern tiles).
Drawings with an empty model space are left out. The choice is made
from the files' own content, so it is the same on every machine with the
same package version:

- the 6 largest files;
- per entity type, the 3 files with the most entities of that type (HATCH,
  MTEXT, TEXT, SPLINE, ELLIPSE, INSERT, LWPOLYLINE, POINT, ARC, CIRCLE, IMAGE);
- per top folder and writer, the largest file;
- the 4 largest pattern tiles of each writer;
- then every k-th of the rest (sorted by path) up to --count drawings.

    /usr/bin/python3 bench/ink/choose_librecad.py [--count 48] > bench/ink/librecad.txt
"""
import argparse
import collections
import os
import sys

ROOTS = ["/usr/share/librecad/library", "/usr/share/librecad/patterns"]
TYPES = ["HATCH", "MTEXT", "TEXT", "SPLINE", "ELLIPSE", "INSERT", "LWPOLYLINE", "POINT", "ARC",
         "CIRCLE", "IMAGE"]


def survey(path):
    with open(path, encoding="latin-1") as f:
        lines = f.read().splitlines()
    writer, counts, section, model = "", collections.Counter(), None, 0
    for k in range(0, len(lines) - 1, 2):
        code, value = lines[k].strip(), lines[k + 1].strip()
        if code == "999" and not writer:
            writer = value
        elif code == "0" and value == "SECTION":
            section = None
        elif code == "0" and value == "ENDSEC":
            section = ""
        elif code == "2" and section is None:
            section = value
        elif code == "0" and section in ("ENTITIES", "BLOCKS"):
            counts[value] += 1
            model += section == "ENTITIES" and value != "ENDSEC"
    return writer or "(none)", counts, model


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=48)
    args = ap.parse_args()
    files = []
    for root in ROOTS:
        for dirpath, _, names in os.walk(root):
            files += [os.path.join(dirpath, n) for n in names if n.lower().endswith(".dxf")]
    files.sort()
    if not files:
        sys.exit("no drawings under " + " ".join(ROOTS) + " (install librecad-data)")
    info = {p: survey(p) for p in files}
    files = [p for p in files if info[p][2]]  # an empty model space shows nothing to compare
    size = {p: os.path.getsize(p) for p in files}
    chosen = []

    def take(p):
        if p not in chosen:
            chosen.append(p)

    library = [p for p in files if p.startswith(ROOTS[0])]
    patterns = [p for p in files if p.startswith(ROOTS[1])]
    for p in sorted(library, key=lambda p: (-size[p], p))[:6]:
        take(p)
    for t in TYPES:
        having = [p for p in library if info[p][1][t]]
        for p in sorted(having, key=lambda p: (-info[p][1][t], p))[:3]:
            take(p)
    groups = collections.defaultdict(list)
    for p in library:
        folder = os.path.relpath(os.path.dirname(p), ROOTS[0]).split(os.sep)[:1]
        groups[(tuple(folder), info[p][0])].append(p)
    for key in sorted(groups):
        take(max(groups[key], key=lambda p: (size[p], p)))
    by_writer = collections.defaultdict(list)
    for p in patterns:
        by_writer[info[p][0]].append(p)
    for w in sorted(by_writer):
        for p in sorted(by_writer[w], key=lambda p: (-size[p], p))[:4]:
            take(p)
    rest = [p for p in library if p not in chosen]
    need = args.count - len(chosen)
    if need > 0 and rest:
        step = max(1, len(rest) // need)
        for p in rest[::step][:need]:
            take(p)
    for p in chosen:
        print(p)
    return 0


if __name__ == "__main__":
    sys.exit(main())
