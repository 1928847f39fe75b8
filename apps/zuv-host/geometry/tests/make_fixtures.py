#!/usr/bin/python3
"""Writes the pixel-test drawings of the host's geometry module: one small
drawing per entity family on a 100 x 80 canvas, and next to each a .probes
file of boxes (world coordinates) where the rendering must show ink or none:

    ink X0 Y0 X1 Y1          at least one pixel differs from the background
    none X0 Y0 X1 Y1         every pixel is background
    rgb R G B X0 Y0 X1 Y1    at least one pixel of about that colour

The tests render each drawing at the window (0, 0)-(100, 80) into 500 x 400
pixels (5 pixels a unit) and check the probes; no Python at test time.

    /usr/bin/python3 make_fixtures.py [--compare PATH/TO/zuv-render-view]

With --compare the drawings are also drawn by ezdxf's drawing add-on and
the share of its ink that zuv-host covers is printed (bench/ink/compare.py).
"""
import math
import os
import subprocess
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")


def new():
    doc = ezdxf.new("R2018", setup=True)
    doc.header["$INSUNITS"] = 6
    return doc, doc.modelspace()


def save(doc, name, probes):
    path = os.path.join(OUT, name + ".dxf")
    doc.saveas(path)
    with open(os.path.join(OUT, name + ".probes"), "w") as f:
        for p in probes:
            f.write(" ".join(str(v) for v in p) + "\n")


def hatch():
    doc, msp = new()
    # Solid fill with a circular island (edge path of one arc).
    h = msp.add_hatch(color=3)
    h.paths.add_polyline_path([(5, 5), (30, 5), (30, 30), (5, 30)], is_closed=True, flags=1)
    island = h.paths.add_edge_path(flags=16)
    island.add_arc((17.5, 17.5), 5, 0, 360)
    # A pattern with an island of two bulged segments (a circle).
    p = msp.add_hatch(color=1)
    p.set_pattern_fill("ANSI31", scale=1.0)
    p.paths.add_polyline_path([(40, 5), (70, 5), (70, 30), (40, 30)], is_closed=True, flags=1)
    p.paths.add_polyline_path([(51, 17.5, 1), (59, 17.5, 1)], is_closed=True, flags=16)
    # Lines and an elliptic arc.
    e = msp.add_hatch(color=5)
    path = e.paths.add_edge_path(flags=1)
    path.add_line((10, 40), (40, 40))
    path.add_line((40, 40), (40, 55))
    path.add_ellipse((25, 55), (15, 0), 0.5, 0, 180)
    path.add_line((10, 55), (10, 40))
    # Lines and a spline edge (a Bezier bump up to y 68.75).
    s = msp.add_hatch(color=4)
    path = s.paths.add_edge_path(flags=1)
    path.add_line((55, 40), (90, 40))
    path.add_line((90, 40), (90, 50))
    path.add_spline(control_points=[(90, 50), (80, 75), (65, 75), (55, 50)],
                    knot_values=[0, 0, 0, 0, 1, 1, 1, 1], degree=3)
    path.add_line((55, 50), (55, 40))
    # A dashed user pattern: one family of horizontal dashed lines.
    d = msp.add_hatch(color=2)
    d.set_pattern_fill("DASHES", definition=[[0, (0, 0), (0, 2), [1.5, -1.5]]])
    d.paths.add_polyline_path([(75, 5), (95, 5), (95, 30), (75, 30)], is_closed=True, flags=1)
    save(doc, "hatch", [
        ("ink", 6, 6, 9, 9), ("ink", 26, 26, 29, 29), ("none", 16.5, 16.5, 18.5, 18.5),
        ("rgb", 0, 255, 0, 6, 6, 9, 9),
        ("ink", 44, 8, 48, 12), ("ink", 62, 22, 66, 26), ("none", 54, 16.5, 56, 18.5),
        ("none", 31, 6, 38, 29), ("none", 71, 6, 74, 29),
        ("ink", 24, 58, 26, 61), ("ink", 12, 42, 14, 44), ("none", 23, 63.5, 27, 66),
        ("ink", 70, 64, 75, 66), ("none", 70, 70, 75, 73),
        ("ink", 76, 6, 94, 29), ("none", 76, 6.3, 94, 7.7),
    ])


def mtext():
    doc, msp = new()
    msp.add_mtext("Top left line one\\Pline two", dxfattribs={
        "insert": (5, 75), "char_height": 2.5, "attachment_point": 1})
    msp.add_mtext("alpha beta gamma delta epsilon zeta eta theta iota kappa", dxfattribs={
        "insert": (40, 75), "char_height": 2, "width": 20, "attachment_point": 1})
    msp.add_mtext("Mitte", dxfattribs={"insert": (20, 40), "char_height": 3, "attachment_point": 5})
    msp.add_mtext("unten rechts", dxfattribs={
        "insert": (90, 10), "char_height": 2, "attachment_point": 9})
    msp.add_mtext("{\\C1;rot} \\H2x;gross \\S1/2;", dxfattribs={
        "insert": (40, 30), "char_height": 2, "attachment_point": 1, "color": 7})
    # Seen from below: insertion point and direction are world coordinates.
    msp.add_mtext("unten", dxfattribs={
        "insert": (70, 50), "char_height": 3, "attachment_point": 7, "extrusion": (0, 0, -1),
        "text_direction": (-1, 0, 0)})
    msp.add_mtext("\\Lunter\\l", dxfattribs={"insert": (5, 58), "char_height": 2.5, "attachment_point": 1})
    save(doc, "mtext", [
        ("ink", 6, 54.6, 11, 55.2), ("none", 6, 52, 11, 54),
        ("ink", 6, 72, 15, 74.5), ("none", 5, 76, 15, 79),
        ("ink", 5.5, 68, 12, 70.5),  # the second line
        ("ink", 40.5, 62, 59, 74), ("none", 62, 55, 70, 76), ("ink", 40.5, 50, 59, 66),
        ("ink", 15.5, 39, 19, 41), ("ink", 21, 39, 24.5, 41), ("none", 14, 43, 26, 47),
        ("ink", 80, 10.5, 89.5, 12), ("none", 90.5, 9, 98, 14), ("none", 80, 4, 89, 9.5),
        ("rgb", 255, 0, 0, 40, 27, 46, 30),
        ("ink", 50, 45, 69.5, 53),
    ])


def columns():
    doc, msp = new()
    msp.add_mtext_static_columns(["Erste Spalte mit etwas Text darin. " * 3, "Zweite Spalte ebenso. " * 3],
                                 width=30, gutter_width=5, height=20,
                                 dxfattribs={"char_height": 2.5, "insert": (5, 70)})
    msp.add_mtext_dynamic_auto_height_columns("Fliesstext der sich selbst verteilt. " * 8, width=25,
                                              gutter_width=4, height=15, count=3,
                                              dxfattribs={"char_height": 2, "insert": (5, 35)})
    save(doc, "columns", [
        ("ink", 40.5, 67.5, 60, 69.8), ("none", 40.5, 50, 70, 64), ("ink", 75.5, 67.5, 90, 69.8),
        ("ink", 34.5, 31, 50, 34), ("ink", 63.5, 31, 80, 34), ("none", 5, 5, 95, 20),
    ])


def text():
    doc, msp = new()
    msp.add_text("ALIGNED", dxfattribs={"height": 5}).set_placement(
        (5, 70), (45, 70), align=TextEntityAlignment.ALIGNED)
    msp.add_text("Fit", dxfattribs={"height": 3}).set_placement(
        (5, 55), (45, 55), align=TextEntityAlignment.FIT)
    msp.add_text("BACK", dxfattribs={"height": 4, "text_generation_flag": 2}).set_placement(
        (80, 40), align=TextEntityAlignment.LEFT)
    msp.add_text("Oblique", dxfattribs={"height": 5, "oblique": 30}).set_placement((5, 20))
    msp.add_text("Vertical", dxfattribs={"height": 3, "rotation": 90}).set_placement((60, 5))
    msp.add_text("Mitte", dxfattribs={"height": 3}).set_placement(
        (30, 35), align=TextEntityAlignment.MIDDLE_CENTER)
    msp.add_text("%%c50", dxfattribs={"height": 3}).set_placement((75, 70))
    save(doc, "text", [
        ("ink", 5.5, 70.5, 10, 73), ("ink", 41, 70.5, 44.8, 73), ("none", 46, 68, 55, 78),
        ("ink", 40, 55.2, 44.8, 57.8), ("none", 5, 59.5, 45, 63),
        ("ink", 70, 40.5, 79.5, 43.5), ("none", 80.7, 40.5, 90, 44),
        ("ink", 5.5, 20.5, 30, 24),
        ("ink", 57.4, 6, 59.8, 20), ("none", 60.6, 6, 64, 20),
        ("ink", 26, 34, 29, 36), ("ink", 31, 34, 34, 36), ("none", 20, 38, 40, 42),
        ("ink", 75.3, 70.3, 77, 72.5),
    ])


def ellipse():
    doc, msp = new()
    msp.add_ellipse((25, 40), major_axis=(20, 0), ratio=0.5,
                    dxfattribs={"color": 1, "true_color": ezdxf.rgb2int((51, 153, 255))})
    msp.add_ellipse((75, 40), major_axis=(0, 15), ratio=0.4, start_param=0, end_param=math.pi)
    # Seen from below: the minor axis points the other way.
    msp.add_ellipse((50, 70), major_axis=(8, 0), ratio=0.5, start_param=0,
                    end_param=math.pi, dxfattribs={"extrusion": (0, 0, -1)})
    save(doc, "ellipse", [
        ("rgb", 51, 153, 255, 44.5, 39, 45.5, 41), ("ink", 24, 49.5, 26, 50.5), ("ink", 24, 29.5, 26, 30.5),
        ("none", 23, 38, 27, 42), ("none", 23, 51.5, 27, 55), ("none", 46, 38, 50, 42),
        ("ink", 68.5, 39, 69.5, 41), ("none", 80, 38, 82, 42), ("ink", 74, 54.5, 76, 55.5),
        ("ink", 49, 65.5, 51, 66.5), ("none", 49, 73, 51, 76),
    ])


def spline():
    doc, msp = new()
    msp.add_open_spline([(5, 10), (20, 70), (35, 10), (50, 70)], degree=3)
    msp.add_spline([(60, 10), (70, 40), (80, 20), (95, 60)])
    # Rational: a quarter circle of radius 20 about (10, 10)... drawn with weights.
    s = msp.add_rational_spline([(30, 10), (30, 30), (10, 30)], weights=[1, math.sqrt(0.5), 1],
                                degree=2)
    save(doc, "spline", [
        ("ink", 4.5, 9.5, 5.5, 10.5), ("ink", 49.5, 69.5, 50.5, 70.5), ("ink", 26.5, 39, 28.5, 41),
        ("none", 18, 66, 22, 72),
        ("ink", 59.5, 9.5, 60.5, 10.5), ("ink", 69.5, 39.5, 70.5, 40.5), ("ink", 79.5, 19.5, 80.5, 20.5),
        ("ink", 94.5, 59.5, 95.5, 60.5), ("none", 58, 55, 65, 70),
        # The rational arc passes (10 + 20 cos 45, 10 + 20 sin 45).
        ("ink", 23.6, 23.6, 24.6, 24.6), ("none", 27, 27, 29, 29),
    ])


def dimension():
    doc, msp = new()
    msp.add_line((10, 40), (60, 40))
    dim = msp.add_linear_dim(base=(10, 60), p1=(10, 40), p2=(60, 40),
                             override={"dimtxt": 3, "dimasz": 3, "dimexe": 1, "dimexo": 1})
    dim.render()
    r = msp.add_radius_dim(center=(80, 20), radius=10, angle=45,
                           override={"dimtxt": 3, "dimasz": 3})
    r.render()
    msp.add_circle((80, 20), 10)
    save(doc, "dimension", [
        ("ink", 20, 59.5, 30, 60.5), ("ink", 9.5, 45, 10.5, 55), ("ink", 59.5, 45, 60.5, 55),
        ("ink", 30, 60.8, 40, 64.5), ("none", 20, 66, 50, 75),
        ("ink", 88, 28, 92, 33), ("none", 82, 14, 86, 18),
    ])


def table():
    """ACAD_TABLE has no ezdxf constructor: its block is made with ezdxf and
    the entity written into the file by hand."""
    doc, msp = new()
    block = doc.blocks.new_anonymous_block("T")
    for i in range(4):
        block.add_line((10, 70 - 10 * i), (70, 70 - 10 * i))
    for x in (10, 40, 70):
        block.add_line((x, 70), (x, 40))
    block.add_mtext("Schacht", dxfattribs={"insert": (12, 68), "char_height": 3})
    block.add_mtext("34,20", dxfattribs={"insert": (42, 68), "char_height": 3})
    path = os.path.join(OUT, "table.dxf")
    doc.saveas(path)
    with open(path, encoding="utf-8") as f:
        data = f.read()
    entity = "\n".join([
        "  0", "ACAD_TABLE", "  5", "FFFF0", "330", msp.layout_key, "100", "AcDbEntity",
        "  8", "0", "100", "AcDbBlockReference", "  2", block.name, " 10", "0.0", " 20", "0.0",
        " 30", "0.0", "100", "AcDbTable", "280", "0", " 11", "1.0", " 21", "0.0", " 31", "0.0",
        " 90", "22", " 91", "3", " 92", "2"]) + "\n"
    marker = "ENTITIES\n"
    at = data.index(marker) + len(marker)
    data = data[:at] + entity + data[at:]
    with open(path, "w", encoding="utf-8") as f:
        f.write(data)
    with open(os.path.join(OUT, "table.probes"), "w") as f:
        for p in [("ink", 20, 69.5, 30, 70.5), ("ink", 39.5, 45, 40.5, 55), ("ink", 20, 39.5, 30, 40.5),
                  ("ink", 12.5, 65, 20, 67.8), ("none", 12, 72, 70, 78), ("none", 75, 40, 95, 70)]:
            f.write(" ".join(str(v) for v in p) + "\n")


def polyline():
    doc, msp = new()
    msp.add_lwpolyline([(5, 10), (45, 10)], dxfattribs={"const_width": 4})
    p = msp.add_polyline2d([(55, 10), (95, 10)])
    p.vertices[0].dxf.start_width = 0
    p.vertices[0].dxf.end_width = 6
    msp.add_lwpolyline([(10, 40, 2, 2, 1), (40, 40, 2, 2, 0)], format="xyseb")
    msp.add_lwpolyline([(55, 40), (95, 40), (95, 70)], dxfattribs={"const_width": 2})
    save(doc, "polyline", [
        ("ink", 24, 11.3, 26, 11.8), ("none", 24, 12.8, 26, 14), ("ink", 24, 8.2, 26, 8.7),
        ("ink", 93.5, 12.3, 94.5, 12.7), ("none", 56, 11.5, 60, 14),
        ("ink", 24, 25.3, 26, 25.8), ("none", 24, 21, 26, 23.5), ("none", 24, 30, 26, 38),
        ("ink", 94.2, 69, 95.8, 69.5), ("ink", 94.5, 40.5, 95.5, 40.8), ("none", 57, 43, 92, 67),
    ])


def attrib():
    doc, msp = new()
    b = doc.blocks.new("TAG")
    b.add_circle((0, 0), 1)
    b.add_attdef("NR", (0, 10), dxfattribs={"height": 3})
    # A constant attribute: no ATTRIB carries it, the definition shows its value.
    b.add_attdef("TYP", (0, -15), text="K1", dxfattribs={"height": 3, "flags": 2})
    ref = msp.add_blockref("TAG", (50, 40))
    ref.add_attrib("NR", "A-17", (52, 35), dxfattribs={"height": 3})
    hidden = ref.add_attrib("NR", "HIDDEN", (52, 20), dxfattribs={"height": 3})
    hidden.dxf.flags = 1
    msp.add_attdef("FREI", (10, 70), dxfattribs={"height": 3})
    save(doc, "attrib", [
        ("ink", 52.5, 35.3, 60, 37.8), ("ink", 48.8, 39.5, 49.2, 40.5),
        ("none", 49, 50.5, 62, 54), ("none", 51, 19, 70, 24),
        ("ink", 10.5, 70.3, 16, 72.8), ("ink", 50.3, 25.3, 54, 27.8),
    ])


def leader():
    from ezdxf.math import Vec2
    from ezdxf.render import mleader
    doc, msp = new()
    msp.add_leader([(10, 10), (40, 40), (60, 40)], override={"dimasz": 3})
    # A multileader: text, landing with dogleg, one leader line with arrow.
    ml = msp.add_multileader_mtext("Standard")
    ml.set_content("Schacht S1", char_height=2.5, alignment=mleader.TextAlignment.left)
    ml.add_leader_line(mleader.ConnectionSide.left, [Vec2(60, 5), Vec2(70, 20)])
    ml.build(insert=Vec2(80, 25))
    save(doc, "leader", [
        ("ink", 10.3, 10.3, 11.5, 11.5), ("ink", 49, 39.5, 51, 40.5), ("ink", 24, 24, 26, 26),
        ("none", 30, 10, 40, 20),
        ("ink", 80.5, 22, 90, 24.8), ("ink", 60.2, 5.2, 61.2, 6.5), ("ink", 64.5, 12, 66, 13.5),
        ("none", 70, 5, 80, 15),
    ])


def faces():
    doc, msp = new()
    f = msp.add_3dface([(10, 10, 0), (40, 10, 0), (40, 40, 0), (10, 40, 0)])
    f.dxf.invisible = 1 | 4
    msp.add_solid([(55, 10), (85, 10), (55, 40), (85, 40)], dxfattribs={"color": 1})
    msp.add_trace([(10, 60), (40, 60), (10, 70), (40, 70)], dxfattribs={"color": 3})
    save(doc, "faces", [
        ("ink", 39.5, 20, 40.5, 30), ("ink", 9.5, 20, 10.5, 30),
        ("none", 20, 9, 30, 11.5), ("none", 20, 38.5, 30, 41), ("none", 15, 15, 35, 35),
        ("rgb", 255, 0, 0, 56, 24, 58, 26), ("ink", 69, 24, 71, 26), ("none", 87, 10, 95, 40),
        ("ink", 24, 64, 26, 66), ("none", 24, 71, 26, 75),
    ])


def rays():
    doc, msp = new()
    msp.add_lwpolyline([(40, 30), (60, 30), (60, 50), (40, 50)], close=True)
    msp.add_xline((50, 40), (1, 1))
    msp.add_ray((20, 60), (1, 0))
    save(doc, "rays", [
        ("ink", 11, 0.5, 13, 3), ("ink", 87, 76, 89, 78.5), ("ink", 90, 59.5, 98, 60.5),
        ("none", 2, 59, 18, 61), ("none", 70, 20, 90, 40),
    ])


def meshes():
    doc, msp = new()
    pf = msp.add_polyface()
    pf.append_faces([[(10, 10), (30, 10), (30, 30), (10, 30)], [(30, 10), (50, 10), (50, 30), (30, 30)]])
    m = msp.add_mesh()
    with m.edit_data() as data:
        data.vertices = [(60, 10, 0), (90, 10, 0), (90, 40, 0), (60, 40, 0)]
        data.faces = [[0, 1, 2, 3]]
    pm = msp.add_polymesh(size=(3, 3))
    for r in range(3):
        for c in range(3):
            pm.set_mesh_vertex((r, c), (10 + 15 * c, 50 + 10 * r, 0))
    save(doc, "meshes", [
        ("ink", 9.5, 15, 10.5, 25), ("ink", 29.5, 15, 30.5, 25), ("ink", 35, 29.5, 45, 30.5),
        ("none", 15, 15, 25, 25), ("none", 35, 15, 45, 25),
        ("ink", 70, 9.5, 80, 10.5), ("ink", 59.5, 20, 60.5, 30), ("none", 65, 15, 85, 35),
        ("ink", 30, 59.5, 35, 60.5), ("ink", 24.5, 52, 25.5, 58), ("none", 12, 52, 23, 58),
    ])


def wipeout():
    doc, msp = new()
    h = msp.add_hatch(color=3)
    h.paths.add_polyline_path([(10, 10), (60, 10), (60, 60), (10, 60)], is_closed=True)
    msp.add_wipeout([(20, 20), (40, 20), (40, 40), (20, 40)])
    msp.add_line((70, 30), (90, 30))
    msp.add_wipeout([(75, 25), (80, 25), (80, 35), (75, 35)])
    # MTEXT backgrounds: red, and the view's own over the hatch (a mask).
    red = msp.add_mtext("rot", dxfattribs={"insert": (70, 70), "char_height": 3, "attachment_point": 1})
    red.set_bg_color(1, scale=1.5)
    masked = msp.add_mtext("Maske", dxfattribs={"insert": (15, 58), "char_height": 3, "attachment_point": 1})
    masked.set_bg_color("canvas", scale=1.5)
    save(doc, "wipeout", [
        ("ink", 12, 12, 18, 18), ("ink", 45, 45, 55, 55), ("none", 22, 22, 38, 38),
        ("ink", 71, 29.5, 74, 30.5), ("none", 76, 29, 79, 31), ("ink", 81, 29.5, 89, 30.5),
        ("rgb", 255, 0, 0, 69.5, 65.5, 76, 70.5), ("none", 16, 53.8, 25, 54.6), ("ink", 16, 50, 25, 53),
    ])


def main():
    os.makedirs(OUT, exist_ok=True)
    for make in (hatch, mtext, columns, text, ellipse, spline, dimension, table, polyline, attrib, leader,
                 faces, rays, meshes, wipeout):
        make()
    if "--compare" in sys.argv:
        tool = sys.argv[sys.argv.index("--compare") + 1]
        script = os.path.join(HERE, "..", "..", "..", "..", "bench", "ink", "compare.py")
        drawings = sorted(os.path.join(OUT, n) for n in os.listdir(OUT) if n.endswith(".dxf"))
        subprocess.run([sys.executable, script, "--tool", tool] + drawings, check=True)


if __name__ == "__main__":
    main()
