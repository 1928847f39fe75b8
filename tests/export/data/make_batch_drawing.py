#!/usr/bin/python3
"""Writes batch.dxf, the small drawing of the zuv-export tests (needs ezdxf)."""
import pathlib

import ezdxf
from ezdxf.enums import TextEntityAlignment

doc = ezdxf.new("R2000")
for name in ["WALL", "Wall_1", "wall-2", "XWALL", "10", "1A", "Türen", "_b", "a"]:
    doc.layers.add(name)
for name in ["Door", "Window", "door_2"]:
    doc.blocks.new(name).add_circle((0, 0), 1, dxfattribs={"layer": "WALL"})
doc.blocks.new_anonymous_block()

msp = doc.modelspace()
msp.add_circle((1234.5, -67.25, 0), 1, dxfattribs={"layer": "WALL"})
msp.add_circle((0.1 + 0.2, 125, 0), 1, dxfattribs={"layer": "Wall_1"})
msp.add_circle((-1.23456789012344e-15, 3512345.123456789, -0.0), 1, dxfattribs={"layer": "wall-2"})
msp.add_circle((9, 9, 9), 1, dxfattribs={"layer": "XWALL"})
msp.add_circle((15, 16, 17), 1, dxfattribs={"layer": "10"})
msp.add_point((1, 2, 3), dxfattribs={"layer": "1A"})
msp.add_text("left", dxfattribs={"layer": "Türen", "insert": (4, 5, 0)})
msp.add_text("centre", dxfattribs={"layer": "Türen"}).set_placement(
    (7, 8, 0), align=TextEntityAlignment.MIDDLE_CENTER)
msp.add_blockref("Door", (100, 200, 0), dxfattribs={"layer": "0"})
msp.add_blockref("Window", (300, 400, 0), dxfattribs={"layer": "0"})
msp.add_blockref("door_2", (500, 600, 0), dxfattribs={"layer": "WALL"})
doc.layout("Layout1").add_circle((77, 77), 1, dxfattribs={"layer": "WALL"})

doc.saveas(pathlib.Path(__file__).with_name("batch.dxf"))
