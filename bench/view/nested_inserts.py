#!/usr/bin/python3
"""A small drawing whose blocks nest deep: LEVELS levels of TEN references.

usage: /usr/bin/python3 nested_inserts.py OUT.dxf [LEVELS] [TEN]

Block B0 holds a line and a circle; block Bk holds TEN references to B(k-1)
side by side; model space holds one reference to the top block. Drawn whole
it would be 2 * TEN**LEVELS primitives (9 levels of 10: 2,000,000,000) from a
file of a few kilobytes.
"""
import sys

import ezdxf


def main():
    out = sys.argv[1]
    levels = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    ten = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    doc = ezdxf.new("R2010", setup=False)
    b0 = doc.blocks.new("B0")
    b0.add_line((0, 0), (0.8, 0.8))
    b0.add_circle((0.4, 0.4), 0.3)
    for k in range(1, levels + 1):
        b = doc.blocks.new(f"B{k}")
        step = float(ten) ** (k - 1)
        for i in range(ten):
            b.add_blockref(f"B{k - 1}", (i * step if k % 2 else 0, 0 if k % 2 else i * step))
    doc.modelspace().add_blockref(f"B{levels}", (0, 0))
    doc.saveas(out)


if __name__ == "__main__":
    main()
