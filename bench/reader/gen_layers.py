#!/usr/bin/env python3
"""Writes an R2000 DXF drawing with N layers, each used by one CIRCLE in
model space: the reader benchmark's drawing of many distinct names.

usage: bench/reader/gen_layers.py N OUT.dxf
"""
import sys


def main():
    n = int(sys.argv[1])
    out = sys.argv[2]
    handle = 0x100

    def h():
        nonlocal handle
        handle += 1
        return "%X" % handle

    with open(out, "w", encoding="ascii", newline="\n") as f:
        w = f.write
        w("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n"
          "  9\n$DWGCODEPAGE\n  3\nANSI_1252\n  0\nENDSEC\n")
        w("  0\nSECTION\n  2\nTABLES\n")
        w("  0\nTABLE\n  2\nBLOCK_RECORD\n  5\n1\n 70\n2\n"
          "  0\nBLOCK_RECORD\n  5\n1F\n100\nAcDbSymbolTableRecord\n100\n"
          "AcDbBlockTableRecord\n  2\n*Model_Space\n  0\nENDTAB\n")
        w("  0\nTABLE\n  2\nLAYER\n  5\n2\n100\nAcDbSymbolTable\n 70\n%d\n" % n)
        for i in range(n):
            w("  0\nLAYER\n  5\n%s\n330\n2\n100\nAcDbSymbolTableRecord\n100\n"
              "AcDbLayerTableRecord\n  2\nLayer_%07d\n 70\n0\n 62\n%d\n  6\nContinuous\n"
              % (h(), i, 1 + i % 255))
        w("  0\nENDTAB\n  0\nENDSEC\n")
        w("  0\nSECTION\n  2\nENTITIES\n")
        for i in range(n):
            w("  0\nCIRCLE\n  5\n%s\n330\n1F\n100\nAcDbEntity\n  8\nLayer_%07d\n100\n"
              "AcDbCircle\n 10\n%d.5\n 20\n%d.25\n 30\n0.0\n 40\n1.0\n"
              % (h(), i, 3500000 + i, 5600000 + i))
        w("  0\nENDSEC\n  0\nEOF\n")


if __name__ == "__main__":
    main()
