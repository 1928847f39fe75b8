#!/usr/bin/python3
"""Writes examples/lageplan.dxf, the sample site plan.

A plot with two buildings (double-line walls, door blocks), a fence, paths,
trees and manholes (circles), survey points with elevations and numbers, and
labels in several text alignments, on layers with German names. The output is
deterministic: the same script writes the same file.

Run with the system Python that has ezdxf:  /usr/bin/python3 make_lageplan.py
"""

import math
import os
import random
import sys

# ezdxf writes some tables in set order; a fixed hash seed keeps it stable.
if os.environ.get("PYTHONHASHSEED") != "0":
    os.environ["PYTHONHASHSEED"] = "0"
    os.execv(sys.executable, [sys.executable] + sys.argv)

import ezdxf  # noqa: E402
from ezdxf.enums import TextEntityAlignment  # noqa: E402

# Fixed dates, identifiers and marker strings instead of the current time.
ezdxf.options.write_fixed_meta_data_for_testing = True

# UTM zone 33 coordinates; the plot's south-west corner.
E0 = 392100.0
N0 = 5819400.0

LAYERS = [
    # name, colour (ACI), linetype
    ("Grundstücksgrenze", 1, "DASHDOT"),
    ("Wände", 7, "Continuous"),
    ("Türen", 3, "Continuous"),
    ("Vermessungspunkte", 6, "Continuous"),
    ("Beschriftung", 2, "Continuous"),
    ("Bäume", 94, "Continuous"),
    ("Schächte", 5, "Continuous"),
    ("Wege", 8, "Continuous"),
    ("Zaun", 30, "DASHED"),
]


def p(x, y, z=0.0):
    return (E0 + x, N0 + y, z)


def define_blocks(doc):
    # A single door: leaf and swing. Base point at the hinge.
    for name, width in (("TÜR_90", 0.9), ("TUER_80", 0.8)):
        blk = doc.blocks.new(name=name, base_point=(0, 0))
        blk.add_line((0, 0), (0, width), dxfattribs={"layer": "0"})
        blk.add_arc((0, 0), width, 0, 90, dxfattribs={"layer": "0"})
        blk.add_line((0, 0), (width, 0), dxfattribs={"layer": "0", "color": 8})

    # Survey point mark: cross in a circle.
    vp = doc.blocks.new(name="VP_Marke", base_point=(0, 0))
    vp.add_circle((0, 0), 0.25)
    vp.add_line((-0.4, 0), (0.4, 0))
    vp.add_line((0, -0.4), (0, 0.4))

    # North arrow, with a nested survey mark to exercise nesting.
    na = doc.blocks.new(name="Nordpfeil", base_point=(0, 0))
    na.add_lwpolyline([(0, 4), (1.2, -1.5), (0, -0.6), (-1.2, -1.5)], close=True)
    na.add_text("N", dxfattribs={"height": 1.2}).set_placement(
        (0, 4.6), align=TextEntityAlignment.BOTTOM_CENTER)
    na.add_blockref("VP_Marke", (0, 0))


def building(msp, x0, y0, w, h, t, inner_walls):
    """Double-line outer walls as lines; inner walls as single lines."""
    attrs = {"layer": "Wände"}
    outer = [(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)]
    inner = [(x0 + t, y0 + t), (x0 + w - t, y0 + t),
             (x0 + w - t, y0 + h - t), (x0 + t, y0 + h - t)]
    for ring in (outer, inner):
        for i in range(4):
            a, b = ring[i], ring[(i + 1) % 4]
            msp.add_line(p(*a), p(*b), dxfattribs=attrs)
    for a, b in inner_walls:
        msp.add_line(p(*a), p(*b), dxfattribs=attrs)


def main(out_path):
    rnd = random.Random(1707)
    doc = ezdxf.new("R2018", setup=True)
    doc.header["$INSUNITS"] = 6  # metres

    for name, colour, ltype in LAYERS:
        doc.layers.add(name, color=colour, linetype=ltype)
    define_blocks(doc)
    msp = doc.modelspace()

    # Plot boundary.
    boundary = [(0, 0), (118, 0), (122, 76), (4, 82)]
    msp.add_lwpolyline([p(*v)[:2] for v in boundary], close=True,
                       dxfattribs={"layer": "Grundstücksgrenze"})

    # Fence just inside the boundary, as single segments with a gate gap.
    fence = [(2, 2), (116, 2), (119.6, 74.5), (5.5, 80)]
    for i in range(4):
        (ax, ay), (bx, by) = fence[i], fence[(i + 1) % 4]
        n = 6
        for k in range(n):
            if i == 0 and k == 2:
                continue  # the gate
            s, e = k / n, (k + 1) / n
            msp.add_line(p(ax + (bx - ax) * s, ay + (by - ay) * s),
                         p(ax + (bx - ax) * e, ay + (by - ay) * e),
                         dxfattribs={"layer": "Zaun"})

    # House: 24 x 12 m, 0.365 m walls, inner walls.
    building(msp, 20, 30, 24, 12, 0.365, [
        ((30, 30.365), (30, 41.635)),
        ((30, 36), (43.635, 36)),
        ((37, 36), (37, 41.635)),
    ])
    # Garage: 7 x 6 m.
    building(msp, 60, 34, 7, 6, 0.24, [])

    # Doors, in several rotations; one mirrored, one with a flipped extrusion.
    doors = [
        ("TÜR_90", (24, 30), 0, 1, 1),
        ("TÜR_90", (30, 32), 90, 1, 1),
        ("TUER_80", (33, 36), 0, 1, 1),
        ("TUER_80", (37, 38), 90, -1, 1),
        ("TÜR_90", (40, 41.635), 180, 1, 1),
        ("TUER_80", (43.635, 33), 270, 1, 1),
        ("TÜR_90", (62, 34), 0, 1.25, 1.25),
        ("TUER_80", (26, 36), 0, 1, 1),
    ]
    for name, (x, y), rot, sx, sy in doors:
        msp.add_blockref(name, p(x, y), dxfattribs={
            "layer": "Türen", "rotation": rot, "xscale": sx, "yscale": sy})
    # Seen from below: the extrusion (0,0,-1) mirrors the door in X.
    # OCS X for that extrusion is -WCS X.
    msp.add_blockref("TUER_80", (-(E0 + 64.5), N0 + 40, 0), dxfattribs={
        "layer": "Türen", "rotation": 180, "extrusion": (0, 0, -1)})

    # Paths: polylines with arcs (bulges) and separate arcs.
    msp.add_lwpolyline(
        [(E0 + 30, N0 + 2, 0, 0, 0), (E0 + 30, N0 + 20, 0, 0, 0.414214),
         (E0 + 35, N0 + 25, 0, 0, 0), (E0 + 35, N0 + 30, 0, 0, 0)],
        format="xyseb", dxfattribs={"layer": "Wege", "const_width": 0.0})
    msp.add_lwpolyline(
        [(E0 + 33, N0 + 2), (E0 + 33, N0 + 19), (E0 + 36.5, N0 + 22.5),
         (E0 + 38, N0 + 22.5), (E0 + 38, N0 + 30)],
        dxfattribs={"layer": "Wege"})
    msp.add_line(p(60, 2), p(60, 34), dxfattribs={"layer": "Wege"})
    msp.add_line(p(67, 2), p(67, 34), dxfattribs={"layer": "Wege"})
    msp.add_arc(p(85, 55), 8, 200, 340, dxfattribs={"layer": "Wege"})
    msp.add_arc(p(85, 55), 6, 200, 340, dxfattribs={"layer": "Wege"})
    msp.add_circle(p(85, 55), 2.5, dxfattribs={"layer": "Wege"})  # a pond

    # Trees: circles of the crown radius, centre at trunk height 0.
    trees = 0
    while trees < 44:
        x, y = rnd.uniform(6, 114), rnd.uniform(6, 76)
        if 17 < x < 47 and 27 < y < 45:
            continue  # not inside the house
        if 57 < x < 70 and 2 < y < 43:
            continue  # nor the garage and its drive
        if 28 < x < 40 and y < 31:
            continue  # nor the path
        r = round(rnd.uniform(1.5, 4.0), 1)
        msp.add_circle(p(round(x, 2), round(y, 2), 0.0), r,
                       dxfattribs={"layer": "Bäume"})
        trees += 1

    # Manholes with their cover elevation as Z.
    manholes = [(32, 8), (32, 16), (35, 27), (63, 10), (63, 25), (12, 50),
                (50, 60), (90, 20), (100, 45), (75, 70), (110, 8)]
    for i, (x, y) in enumerate(manholes):
        z = round(34.20 + 0.07 * i, 3)
        msp.add_circle(p(x, y, z), 0.5, dxfattribs={"layer": "Schächte"})
        msp.add_text(f"S{i + 1}", dxfattribs={
            "layer": "Beschriftung", "height": 0.5}).set_placement(
                p(x + 0.8, y + 0.8, z), align=TextEntityAlignment.LEFT)

    # Survey points: a point entity with elevation, a mark, and the number.
    for i in range(60):
        if i < 24:  # along the boundary
            a, b = boundary[i // 6], boundary[(i // 6 + 1) % 4]
            s = (i % 6) / 6
            x, y = a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s
        else:
            x, y = rnd.uniform(5, 115), rnd.uniform(5, 75)
        x, y = round(x, 3), round(y, 3)
        z = round(34.0 + 0.8 * math.sin(x / 17) + 0.5 * math.cos(y / 11), 3)
        msp.add_point(p(x, y, z), dxfattribs={"layer": "Vermessungspunkte"})
        if i % 3 == 0:
            msp.add_blockref("VP_Marke", p(x, y, z),
                             dxfattribs={"layer": "Vermessungspunkte"})
        msp.add_text(str(1001 + i), dxfattribs={
            "layer": "Vermessungspunkte", "height": 0.4}).set_placement(
                p(x + 0.5, y + 0.3, z), align=TextEntityAlignment.LEFT)

    # Labels in several alignments.
    labels = [
        ("Wohnen", (25, 36), TextEntityAlignment.MIDDLE_CENTER, 0.8, 0),
        ("Küche", (33.5, 39), TextEntityAlignment.MIDDLE_CENTER, 0.6, 0),
        ("Bad", (40.3, 39), TextEntityAlignment.MIDDLE_CENTER, 0.6, 0),
        ("Flur", (37, 33), TextEntityAlignment.CENTER, 0.6, 0),
        ("Garage", (63.5, 37), TextEntityAlignment.MIDDLE, 0.7, 0),
        ("Teich", (85, 51.2), TextEntityAlignment.TOP_CENTER, 0.6, 0),
        ("Zufahrt", (63.5, 12), TextEntityAlignment.MIDDLE_CENTER, 0.7, 90),
        ("Gartenweg", (31.5, 12), TextEntityAlignment.BOTTOM_LEFT, 0.5, 90),
        ("Flurstück 117/4", (60, 45), TextEntityAlignment.BOTTOM_RIGHT, 1.0, 0),
        ("Höhen in m ü. NHN", (121, -3), TextEntityAlignment.RIGHT, 0.6, 0),
        ("Lageplan Grundstück Birkenweg 12", (4, 86),
         TextEntityAlignment.TOP_LEFT, 1.5, 0),
        ("Maßstab 1:250", (4, 88.5), TextEntityAlignment.MIDDLE_LEFT, 0.8, 0),
    ]
    for text, (x, y), align, h, rot in labels:
        msp.add_text(text, dxfattribs={
            "layer": "Beschriftung", "height": h, "rotation": rot}).set_placement(
                p(x, y), align=align)
    # Street name along the south side, fitted between two points.
    msp.add_text("Birkenweg", dxfattribs={
        "layer": "Beschriftung", "height": 1.2}).set_placement(
            p(40, -4), p(70, -4), align=TextEntityAlignment.ALIGNED)
    msp.add_text("Gehweg", dxfattribs={
        "layer": "Beschriftung", "height": 0.8}).set_placement(
            p(80, -2), p(95, -2), align=TextEntityAlignment.FIT)

    # North arrow on layer 0.
    msp.add_blockref("Nordpfeil", p(112, 84), dxfattribs={"rotation": -8})

    # Something on the paper space layout, which is not part of model space.
    doc.layouts.get("Layout1").add_text(
        "Planverfasser: Musterbüro", dxfattribs={"layer": "Beschriftung",
                                                 "height": 3.5}).set_placement(
            (10, 10))

    doc.saveas(out_path)
    print(f"{out_path}: {len(msp)} model space entities")


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "lageplan.dxf"))
