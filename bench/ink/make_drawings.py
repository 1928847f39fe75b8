#!/usr/bin/python3
"""Writes the varied drawings of the ink comparison (compare.py) into
drawings/: technical drawings of several kinds, DXF versions and units,
written by ezdxf, each mixing the entity types a drawing program writes.
Seeded: the same files every run.

    /usr/bin/python3 make_drawings.py
"""
import math
import os
import random

import ezdxf
from ezdxf.enums import TextEntityAlignment as A

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drawings")


def new(version="R2018", units=6):
    doc = ezdxf.new(version, setup=version != "R12")
    doc.header["$INSUNITS"] = units
    return doc, doc.modelspace()


def floorplan():
    doc, msp = new()
    doc.layers.add("WAND", color=7)
    doc.layers.add("BEM", color=2)
    walls = [(0, 0), (12000, 0), (12000, 8000), (0, 8000)]
    msp.add_lwpolyline(walls, close=True, dxfattribs={"const_width": 240, "layer": "WAND"})
    msp.add_lwpolyline([(5000, 0), (5000, 8000)], dxfattribs={"const_width": 115, "layer": "WAND"})
    door = doc.blocks.new("TUER")
    door.add_line((0, 0), (900, 0))
    door.add_arc((0, 0), 900, 0, 90)
    for x, rot in ((2000, 0), (5000, 90), (8000, 180)):
        msp.add_blockref("TUER", (x, 4000), dxfattribs={"rotation": rot})
    floor = msp.add_hatch(color=8)
    floor.set_pattern_fill("ANSI37", scale=200)
    floor.paths.add_polyline_path([(120, 120), (4880, 120), (4880, 7880), (120, 7880)], is_closed=True)
    tiles = msp.add_hatch(color=4)
    tiles.set_pattern_fill("NET", scale=300)
    tiles.paths.add_polyline_path([(5120, 120), (11880, 120), (11880, 3000), (5120, 3000)], is_closed=True)
    for text, at in (("Wohnen\\P{\\H0.7x;24,5 m²}", (2500, 6000)), ("Küche", (8500, 6000)),
                     ("Bad\\P\\C1;Fliesen", (8500, 1500))):
        msp.add_mtext(text, dxfattribs={"insert": at, "char_height": 350, "attachment_point": 5,
                                       "layer": "BEM"})
    for p1, p2, base in (((0, 0), (12000, 0), (0, -1000)), ((0, 0), (0, 8000), (-1000, 0))):
        angle = 0 if p1[1] == p2[1] else 90
        msp.add_linear_dim(base=base, p1=p1, p2=p2, angle=angle,
                           override={"dimtxt": 250, "dimasz": 200, "dimexe": 100, "dimexo": 100,
                                     "dimlfac": 1}).render()
    return doc, "floorplan_r2018"


def mechanical():
    doc, msp = new("R2010", 4)
    msp.add_lwpolyline([(0, 0, 0, 0, 0), (80, 0, 0, 0, 0.4142), (100, 20, 0, 0, 0), (100, 60),
                        (0, 60)], format="xyseb", close=True)
    msp.add_circle((30, 30), 12)
    msp.add_circle((30, 30), 6, dxfattribs={"linetype": "DASHED"})
    msp.add_ellipse((70, 35), (15, 5), 0.4)
    msp.add_ellipse((70, 35), (20, 6), 0.5, 0.3, 2.8)
    msp.add_spline([(5, 65), (25, 80), (50, 68), (75, 85), (100, 65)])
    sec = msp.add_hatch(color=1)
    sec.set_pattern_fill("ANSI31", scale=1)
    p = sec.paths.add_polyline_path([(0, -40), (100, -40), (100, -10), (0, -10)], is_closed=True, flags=1)
    hole = sec.paths.add_edge_path(flags=16)
    hole.add_arc((30, -25), 8, 0, 360)
    msp.add_lwpolyline([(0, -40), (100, -40), (100, -10), (0, -10)], close=True)
    msp.add_circle((30, -25), 8)
    msp.add_radius_dim(center=(30, 30), radius=12, angle=30, override={"dimtxt": 3.5}).render()
    msp.add_diameter_dim(center=(30, -25), radius=8, angle=45, override={"dimtxt": 3.5}).render()
    msp.add_aligned_dim(p1=(80, 0), p2=(100, 20), distance=8, override={"dimtxt": 3.5}).render()
    msp.add_mtext("Toleranz \\S+0,1^-0,2; mm\\PWerkstoff: S235JR", dxfattribs={
        "insert": (0, 100), "char_height": 3.5, "width": 60})
    return doc, "mechanical_r2010"


def siteplan():
    doc, msp = new("R2000")
    rnd = random.Random(7)
    x0, y0 = 392100.0, 5819400.0
    msp.add_lwpolyline([(x0, y0), (x0 + 120, y0 + 5), (x0 + 115, y0 + 95), (x0 - 5, y0 + 90)], close=True,
                       dxfattribs={"color": 1})
    house = msp.add_hatch(color=8)
    house.paths.add_polyline_path([(x0 + 20, y0 + 30), (x0 + 50, y0 + 30), (x0 + 50, y0 + 55), (x0 + 20, y0 + 55)],
                                  is_closed=True)
    for i in range(40):
        x, y = x0 + rnd.uniform(0, 110), y0 + rnd.uniform(5, 85)
        msp.add_point((x, y, rnd.uniform(30, 35)), dxfattribs={"color": 6})
        msp.add_text(f"{1000 + i}", dxfattribs={"height": 1.2, "rotation": rnd.uniform(-30, 30),
                                                 "color": 6}).set_placement((x + 0.5, y + 0.5))
    for i in range(15):
        msp.add_circle((x0 + rnd.uniform(60, 110), y0 + rnd.uniform(10, 85)), rnd.uniform(2, 5),
                       dxfattribs={"color": 3})
    msp.add_text("Flurstück 117/4", dxfattribs={"height": 3}).set_placement(
        (x0 + 60, y0 + 70), align=A.MIDDLE_CENTER)
    msp.add_leader([(x0 + 35, y0 + 42), (x0 + 70, y0 + 20), (x0 + 90, y0 + 20)], override={"dimasz": 2})
    msp.add_mtext("Wohnhaus\\PBestand", dxfattribs={"insert": (x0 + 91, y0 + 21), "char_height": 2.5,
                                                     "attachment_point": 7})
    return doc, "siteplan_r2000"


def electrical_r12():
    doc, msp = new("R12", 4)
    sym = doc.blocks.new("SCHALTER")
    sym.add_circle((0, 0), 2)
    sym.add_line((0, 0), (4, 3))
    sym.add_attdef("BMK", (3, -4), dxfattribs={"height": 1.5})
    for i in range(12):
        ref = msp.add_blockref("SCHALTER", (20 + 15 * (i % 6), 20 + 25 * (i // 6)))
        ref.add_attrib("BMK", f"-S{i + 1}", (23 + 15 * (i % 6), 16 + 25 * (i // 6)), dxfattribs={"height": 1.5})
    bus = msp.add_polyline2d([(10, 10), (110, 10)])
    bus.dxf.default_start_width = 1.5
    bus.dxf.default_end_width = 1.5
    for v in bus.vertices:
        v.dxf.start_width = 1.5
        v.dxf.end_width = 1.5
    msp.add_solid([(5, 60), (15, 60), (5, 70), (15, 70)])
    msp.add_3dface([(100, 60, 0), (115, 60, 0), (115, 75, 0), (100, 75, 0)])
    msp.add_text("Verteilung UV1", dxfattribs={"height": 4}).set_placement((20, 80))
    for i in range(7):
        msp.add_line((10 + 15 * i, 10), (20 + 15 * (i % 6), 18))
    return doc, "electrical_r12"


def titleblock():
    doc, msp = new("R2004")
    msp.add_lwpolyline([(0, 0), (420, 0), (420, 297), (0, 297)], close=True)
    msp.add_lwpolyline([(10, 10), (410, 10), (410, 287), (10, 287)], close=True,
                       dxfattribs={"const_width": 0.7})
    rows = [("Projekt", "Neubau Birkenweg 12"), ("Zeichnung", "Grundriss EG"), ("Maßstab", "1:50"),
            ("Datum", "24.12.2026"), ("Gezeichnet", "MB")]
    for i, (k, v) in enumerate(rows):
        y = 10 + 10 * i
        msp.add_line((250, y), (410, y))
        msp.add_text(k, dxfattribs={"height": 3}).set_placement((252, y + 3))
        msp.add_text(v, dxfattribs={"height": 3.5}).set_placement((292, y + 3))
    msp.add_line((290, 10), (290, 60))
    msp.add_line((250, 60), (410, 60))
    msp.add_line((250, 10), (250, 60))
    msp.add_mtext_static_columns(["Hinweise: Alle Maße sind am Bau zu prüfen. " * 3,
                                  "Änderungen nur nach Rücksprache. " * 3],
                                 width=80, gutter_width=5, height=40,
                                 dxfattribs={"char_height": 3, "insert": (20, 280)})
    return doc, "titleblock_r2004"


def patterns():
    doc, msp = new()
    names = ["ANSI31", "ANSI32", "ANSI33", "ANSI34", "ANSI35", "ANSI36", "ANSI37", "ANSI38",
             "BRICK", "HONEY", "NET", "DOTS", "EARTH", "SQUARE", "STARS", "ZIGZAG"]
    for i, name in enumerate(names):
        x, y = 30 * (i % 4), 30 * (i // 4)
        h = msp.add_hatch(color=1 + i % 6)
        h.set_pattern_fill(name, scale=0.5)
        h.paths.add_polyline_path([(x, y), (x + 25, y), (x + 25, y + 25), (x, y + 25)], is_closed=True, flags=1)
        h.paths.add_polyline_path([(x + 8, y + 8, 1), (x + 17, y + 8, 1)], is_closed=True, flags=16)
        msp.add_text(name, dxfattribs={"height": 1.5}).set_placement((x, y + 26))
    return doc, "patterns_r2018"


def texts():
    doc, msp = new("R2007")
    aligns = [A.LEFT, A.CENTER, A.RIGHT, A.TOP_LEFT, A.TOP_CENTER, A.TOP_RIGHT, A.MIDDLE_LEFT,
              A.MIDDLE_CENTER, A.MIDDLE_RIGHT, A.BOTTOM_LEFT, A.BOTTOM_CENTER, A.BOTTOM_RIGHT, A.MIDDLE]
    for i, a in enumerate(aligns):
        y = 100 - 7 * i
        msp.add_line((45, y - 1), (55, y + 1))
        msp.add_line((45, y + 1), (55, y - 1))
        msp.add_text(a.name, dxfattribs={"height": 2.5}).set_placement((50, y), align=a)
    msp.add_text("Gestreckt", dxfattribs={"height": 3}).set_placement((80, 90), (140, 90), align=A.FIT)
    msp.add_text("Ausgerichtet", dxfattribs={"height": 3}).set_placement((80, 75), (140, 85), align=A.ALIGNED)
    msp.add_text("Spiegel", dxfattribs={"height": 4, "text_generation_flag": 2}).set_placement((140, 60))
    msp.add_text("Kopf", dxfattribs={"height": 4, "text_generation_flag": 4}).set_placement((100, 50))
    msp.add_text("Breit", dxfattribs={"height": 4, "width": 2}).set_placement((80, 40))
    for i in range(1, 10):
        msp.add_mtext(f"Anker {i}\\PZeile 2", dxfattribs={
            "insert": (30 * ((i - 1) % 3), -20 - 15 * ((i - 1) // 3)), "char_height": 2.5,
            "attachment_point": i})
        msp.add_circle((30 * ((i - 1) % 3), -20 - 15 * ((i - 1) // 3)), 0.5)
    return doc, "texts_r2007"


def splines():
    doc, msp = new("R2013")
    rnd = random.Random(3)
    for i in range(12):
        pts = [(10 * k + 60 * (i % 4), rnd.uniform(0, 30) + 40 * (i // 4)) for k in range(6)]
        if i % 3 == 0:
            msp.add_spline(pts)
        elif i % 3 == 1:
            msp.add_open_spline(pts, degree=3)
        else:
            msp.add_spline_control_frame(pts, degree=3)
    msp.add_rational_spline([(0, -20), (0, 0), (20, 0)], weights=[1, math.sqrt(0.5), 1], degree=2)
    return doc, "splines_r2013"


def meshes():
    doc, msp = new()
    pf = msp.add_polyface()
    for i in range(5):
        for j in range(5):
            x, y = 12 * i, 12 * j
            pf.append_face([(x, y, 0), (x + 10, y, 0), (x + 10, y + 10, 1), (x, y + 10, 1)])
    pm = msp.add_polymesh(size=(6, 6))
    for r in range(6):
        for c in range(6):
            pm.set_mesh_vertex((r, c), (80 + 8 * c, 8 * r + 2 * math.sin(c), 0))
    m = msp.add_mesh()
    with m.edit_data() as data:
        data.vertices = [(0, 70, 0), (40, 70, 0), (40, 100, 0), (0, 100, 0), (20, 85, 10)]
        data.faces = [[0, 1, 4], [1, 2, 4], [2, 3, 4], [3, 0, 4]]
    f = msp.add_3dface([(60, 70, 0), (100, 70, 0), (100, 100, 0), (60, 100, 0)])
    f.dxf.invisible = 2
    return doc, "meshes_r2018"


def wipeouts():
    doc, msp = new()
    h = msp.add_hatch(color=5)
    h.set_pattern_fill("ANSI31", scale=2)
    h.paths.add_polyline_path([(0, 0), (100, 0), (100, 60), (0, 60)], is_closed=True)
    for i in range(4):
        x = 10 + 22 * i
        msp.add_wipeout([(x, 20), (x + 16, 20), (x + 16, 35), (x, 35)])
        msp.add_text(f"P{i}", dxfattribs={"height": 5}).set_placement((x + 8, 27.5), align=A.MIDDLE_CENTER)
    return doc, "wipeouts_r2018"


def gear():
    doc, msp = new()
    teeth = 24
    pts = []
    for i in range(teeth):
        a0 = 2 * math.pi * i / teeth
        for da, r in ((0, 40), (0.04, 46), (0.11, 46), (0.15, 40)):
            pts.append((r * math.cos(a0 + da), r * math.sin(a0 + da)))
    msp.add_lwpolyline(pts, close=True)
    msp.add_circle((0, 0), 10)
    key = msp.add_lwpolyline([(-3, 8, 0, 0, 0), (3, 8, 0, 0, 0), (3, 13), (-3, 13)], format="xyseb", close=True)
    h = msp.add_hatch(color=8)
    h.set_pattern_fill("ANSI31", scale=2)
    outer = h.paths.add_edge_path(flags=1)
    outer.add_arc((0, 0), 35, 0, 360)
    inner = h.paths.add_edge_path(flags=16)
    inner.add_arc((0, 0), 15, 0, 360)
    for a in range(0, 360, 60):
        c = (25 * math.cos(math.radians(a)), 25 * math.sin(math.radians(a)))
        msp.add_circle(c, 4)
        inner2 = h.paths.add_edge_path(flags=16)
        inner2.add_ellipse(c, (4, 0), 1.0, 0, 360)
    msp.add_ellipse((60, 0), (10, 10), 0.3)
    return doc, "gear_r2018"


def dims():
    doc, msp = new()
    msp.add_lwpolyline([(0, 0), (60, 0), (60, 30), (30, 45), (0, 30)], close=True)
    msp.add_circle((20, 15), 6)
    msp.add_arc((45, 15), 8, 0, 180)
    o = {"dimtxt": 2.5, "dimasz": 2}
    msp.add_linear_dim(base=(0, -10), p1=(0, 0), p2=(60, 0), override=o).render()
    msp.add_linear_dim(base=(70, 0), p1=(60, 0), p2=(60, 30), angle=90, override=o).render()
    msp.add_aligned_dim(p1=(60, 30), p2=(30, 45), distance=6, override=o).render()
    msp.add_radius_dim(center=(45, 15), radius=8, angle=60, override=o).render()
    msp.add_diameter_dim(center=(20, 15), radius=6, angle=135, override=o).render()
    return doc, "dims_r2018"


def extruded():
    doc, msp = new("R2000")
    flip = {"extrusion": (0, 0, -1)}
    msp.add_circle((-20, 10), 5, dxfattribs=flip)
    msp.add_arc((-40, 10), 8, 0, 120, dxfattribs=flip)
    msp.add_lwpolyline([(-10, 0), (-30, 0), (-30, -15)], dxfattribs=flip)
    msp.add_text("gespiegelt", dxfattribs={"height": 3, **flip}).set_placement((-10, -25))
    msp.add_mtext("von unten", dxfattribs={"insert": (20, 30), "char_height": 3, **flip,
                                           "text_direction": (-1, 0, 0)})
    h = msp.add_hatch(color=2, dxfattribs=flip)
    h.paths.add_polyline_path([(-50, -40), (-70, -40), (-70, -55), (-50, -55)], is_closed=True)
    msp.add_line((0, 0), (80, 0))
    msp.add_circle((60, 20), 5)
    return doc, "extruded_r2000"


def nested_blocks():
    doc, msp = new()
    leaf = doc.blocks.new("BLATT")
    leaf.add_circle((0, 0), 1)
    leaf.add_line((-1, 0), (1, 0))
    branch = doc.blocks.new("AST")
    for i in range(5):
        branch.add_blockref("BLATT", (3 * i, 0), dxfattribs={"xscale": 1, "yscale": 0.5})
    branch.add_line((0, 0), (12, 0), dxfattribs={"color": 0})
    for i in range(6):
        msp.add_blockref("AST", (0, 8 * i), dxfattribs={"rotation": 10 * i, "color": 1 + i})
    grid = msp.add_blockref("BLATT", (40, 0))
    grid.grid(size=(5, 6), spacing=(4, 3))
    label = doc.blocks.new("LABEL")
    label.add_lwpolyline([(0, 0), (12, 0), (12, 4), (0, 4)], close=True)
    label.add_attdef("NAME", (1, 1), dxfattribs={"height": 2})
    for i in range(4):
        ref = msp.add_blockref("LABEL", (70, 10 * i))
        ref.add_auto_attribs({"NAME": f"Raum {i + 1}"})
    return doc, "nested_blocks_r2018"


def construction():
    doc, msp = new()
    msp.add_lwpolyline([(0, 0), (50, 0), (50, 30), (0, 30)], close=True)
    msp.add_xline((25, 15), (1, 0.3))
    msp.add_ray((0, 0), (-1, -1))
    msp.add_ray((50, 30), (1, 2))
    msp.add_circle((25, 15), 10)
    return doc, "construction_r2018"


def landscape():
    doc, msp = new()
    rnd = random.Random(11)
    grass = msp.add_hatch(color=3)
    grass.set_pattern_fill("GRASS", scale=2)
    grass.paths.add_polyline_path([(0, 0), (200, 0), (200, 120), (0, 120)], is_closed=True, flags=1)
    pond = grass.paths.add_edge_path(flags=16)
    pond.add_ellipse((120, 60), (30, 0), 0.5, 0, 360)
    water = msp.add_hatch(color=5)
    w = water.paths.add_edge_path()
    w.add_ellipse((120, 60), (30, 0), 0.5, 0, 360)
    for i in range(30):
        x, y = rnd.uniform(10, 80), rnd.uniform(10, 110)
        msp.add_circle((x, y), rnd.uniform(3, 7), dxfattribs={"color": 3})
        msp.add_point((x, y))
    msp.add_mtext("{\\fArial|b1;Teich} ca. 1.400 m²", dxfattribs={"insert": (120, 60), "char_height": 4,
                                                                   "attachment_point": 5})
    return doc, "landscape_r2018"


def imperial():
    doc, msp = new("R2018", 1)
    msp.add_lwpolyline([(0, 0), (144, 0), (144, 96), (0, 96)], close=True, dxfattribs={"const_width": 4})
    msp.add_linear_dim(base=(0, -12), p1=(0, 0), p2=(144, 0),
                       override={"dimtxt": 4, "dimasz": 3, "dimlunit": 4}).render()
    h = msp.add_hatch(color=1)
    h.set_pattern_fill("AR-BRSTD", scale=0.5)
    h.paths.add_polyline_path([(0, 96), (144, 96), (144, 104), (0, 104)], is_closed=True)
    msp.add_mtext("LIVING ROOM\\P12'-0\" x 8'-0\"", dxfattribs={"insert": (72, 48), "char_height": 6,
                                                                 "attachment_point": 5})
    return doc, "imperial_r2018"


def annotations():
    from ezdxf.math import Vec2
    from ezdxf.render import mleader
    doc, msp = new()
    msp.add_lwpolyline([(0, 0), (60, 0), (60, 40), (0, 40)], close=True)
    msp.add_circle((20, 20), 6)
    msp.add_circle((45, 25), 4)
    for i, (tip, at, text) in enumerate((((20, 26), (70, 55), "Bohrung %%c12"),
                                          ((45, 29), (75, 45), "Gewinde M8"))):
        ml = msp.add_multileader_mtext("Standard")
        ml.set_content(text, char_height=2.5, alignment=mleader.TextAlignment.left)
        ml.add_leader_line(mleader.ConnectionSide.left, [Vec2(*tip)])
        ml.build(insert=Vec2(*at))
    msp.add_mtext_dynamic_auto_height_columns(
        "Hinweis: Kanten gebrochen, Oberflächen entgratet, Maße ohne Toleranz nach ISO 2768-m. " * 3,
        width=30, gutter_width=4, height=12, count=3,
        dxfattribs={"char_height": 2, "insert": (0, -5)})
    return doc, "annotations_r2018"


def main():
    os.makedirs(OUT, exist_ok=True)
    for make in (floorplan, mechanical, siteplan, electrical_r12, titleblock, patterns, texts, splines,
                 meshes, wipeouts, gear, dims, extruded, nested_blocks, construction, landscape, imperial,
                 annotations):
        doc, name = make()
        doc.saveas(os.path.join(OUT, name + ".dxf"))
        print(name)


if __name__ == "__main__":
    main()
