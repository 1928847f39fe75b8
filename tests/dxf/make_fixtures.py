#!/usr/bin/python3
"""Makes the small DXF drawings in fixtures/ and records, next to each, what
ezdxf reads from it: the layer list, the block list and the model-space
entities with the members the add-in asks for, in world coordinates.

Run with the system Python (python3-ezdxf 0.18):

    /usr/bin/python3 tests/dxf/make_fixtures.py [NAME ...]

Record format (UTF-8, one item a line, fields separated by tabs):

    layer   NAME                     layers in the host's order
    block   NAME                     block definitions in file order
    entity  CLASS LAYER              a model-space entity; CLASS "!" stands for
                                     a class the export never selects
    member  name TEXT                members of the entity above
    member  Alignment CODE
    member  InsertionPoint|Center|Coordinates|TextAlignmentPoint X Y Z

Entities of the four exported classes (and multiple inserts) list every member
they have; any other of the six member names must be refused.
"""

import io
import os
import pathlib
import re
import sys

# ezdxf writes some tables in set order: a fixed hash seed keeps the bytes.
if os.environ.get("PYTHONHASHSEED") != "0":
    os.environ["PYTHONHASHSEED"] = "0"
    os.execv(sys.executable, [sys.executable] + sys.argv)

import ezdxf
import ezdxf.recover
from ezdxf.lldxf.loader import load_dxf_structure
from ezdxf.lldxf.tagger import ascii_tags_loader, binary_tags_loader, tag_compiler
from ezdxf.filemanagement import dxf_file_info
from ezdxf.lldxf.validator import is_binary_dxf_file
from ezdxf.math import OCS, Vec3
from ezdxf.tools.codepage import toencoding

# Same input, same bytes: no time stamps or fresh GUIDs in the files.
ezdxf.options.write_fixed_meta_data_for_testing = True

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "fixtures"

FIXTURES = {}


def fixture(func):
    FIXTURES[func.__name__] = func
    return func


# ---------------------------------------------------------------------------
# Writing helpers


def new_doc(version, layers=()):
    doc = ezdxf.new(version)
    for name in layers:
        doc.layers.add(name)
    return doc


def save(doc, path, fmt="asc"):
    doc.saveas(path, fmt=fmt)


def tags_to_text(tags):
    """Tags as ASCII DXF lines, group codes right-aligned as CAD programs
    write them."""
    out = io.StringIO()
    for code, value in tags:
        if isinstance(value, float):
            value = repr(value)
        out.write(f"{code:>3}\n{value}\n")
    return out.getvalue()


def write_hand(path, tags, encoding="cp1252"):
    path.write_bytes(tags_to_text(tags).encode(encoding))


def read_pairs(path, encoding):
    lines = path.read_bytes().decode(encoding).split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    assert len(lines) % 2 == 0, path
    return [(lines[i], lines[i + 1]) for i in range(0, len(lines), 2)]


def write_pairs(path, pairs, encoding, newline="\n"):
    text = "".join(f"{c}{newline}{v}{newline}" for c, v in pairs)
    path.write_bytes(text.encode(encoding))


def entities_span(pairs):
    """Index range of the ENTITIES section's entities (after its head)."""
    start = None
    for i in range(len(pairs) - 1):
        if (pairs[i][0].strip(), pairs[i][1]) == ("0", "SECTION") and \
                (pairs[i + 1][0].strip(), pairs[i + 1][1]) == ("2", "ENTITIES"):
            start = i + 2
        elif start is not None and (pairs[i][0].strip(), pairs[i][1]) == ("0", "ENDSEC"):
            return start, i
    raise AssertionError("no ENTITIES section")


def split_entities(pairs):
    """Entities as lists of pairs, each with its sub-entities attached."""
    chunks = []
    for pair in pairs:
        if pair[0].strip() == "0":
            if pair[1] in ("ATTRIB", "VERTEX", "SEQEND") and chunks:
                chunks[-1].append(pair)
                continue
            chunks.append([pair])
        else:
            chunks[-1].append(pair)
    return chunks


def in_paper_space(chunk, psp_handle):
    in_group = False  # 102 {...} groups hold other handles (reactors)
    for code, value in chunk[1:]:
        if code.strip() == "0":
            break
        if code.strip() == "102":
            in_group = value.startswith("{")
            continue
        if in_group:
            continue
        if code.strip() == "330" and value == psp_handle:
            return True
        if code.strip() == "67" and value.strip() == "1":
            return True
    return False


def interleave_layouts(path, encoding, psp_handle=None):
    """Reorders the ENTITIES section so that model-space and paper-space
    entities alternate (ezdxf writes all model-space entities first)."""
    pairs = read_pairs(path, encoding)
    start, end = entities_span(pairs)
    chunks = split_entities(pairs[start:end])
    msp = [c for c in chunks if not in_paper_space(c, psp_handle)]
    psp = [c for c in chunks if in_paper_space(c, psp_handle)]
    mixed = []
    while msp or psp:
        if psp:
            mixed.append(psp.pop(0))
        if msp:
            mixed.append(msp.pop(0))
    body = [p for c in mixed for p in c]
    write_pairs(path, pairs[:start] + body + pairs[end:], encoding)


def psp_handle(doc):
    return doc.block_records.get("*Paper_Space").dxf.handle


# ---------------------------------------------------------------------------
# The fixtures: one feature each

EXTRUSIONS = [
    (0, 0, -1),
    (0, 1, 1),          # not normalised
    (0.01, 0.005, 1),   # close to the Z axis: the other arbitrary axis
    (1, 0, 0),
    (-2, 3, 0.5),
]


@fixture
def ocs_extrusion_r2000(path):
    doc = new_doc("R2000", ["KREISE", "BLOECKE", "TEXTE", "PUNKTE"])
    blk = doc.blocks.new("MARKE")
    blk.add_circle((0, 0), 1)
    msp = doc.modelspace()
    msp.add_circle((1.5, -2.25, 0.75), 1, dxfattribs={"layer": "KREISE"})
    for i, n in enumerate(EXTRUSIONS):
        msp.add_circle((3 + i, 4 - i, 0.5 * i), 1,
                       dxfattribs={"layer": "KREISE", "extrusion": n})
        msp.add_blockref("MARKE", (-7.5 + i, 2.125, 1 - i),
                         dxfattribs={"layer": "BLOECKE", "extrusion": n})
        t = msp.add_text("T", dxfattribs={"layer": "TEXTE", "extrusion": n,
                                          "insert": (10 + i, 20, 0.25 * i)})
        t.dxf.halign = 1
        t.dxf.align_point = (11 + i, 21, -0.5)
        # A point's location is in world coordinates whatever its extrusion.
        msp.add_point((5 + i, 6, 7), dxfattribs={"layer": "PUNKTE", "extrusion": n})
    save(doc, path)


def r12_header(extra=()):
    return [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1009"),
            *extra, (0, "ENDSEC")]


def r12_layer_table(names):
    tags = [(0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "LAYER"), (70, len(names))]
    for name in names:
        tags += [(0, "LAYER"), (2, name), (70, 0), (62, 7), (6, "CONTINUOUS")]
    return tags + [(0, "ENDTAB"), (0, "ENDSEC")]


@fixture
def elevation_r12(path):
    """Hand-made R12 file: group 38 gives the Z of points without one."""
    blocks = [(0, "SECTION"), (2, "BLOCKS"),
              (0, "BLOCK"), (8, "0"), (2, "PFEIL"), (70, 0),
              (10, 0.0), (20, 0.0), (30, 0.0),
              (0, "CIRCLE"), (8, "0"), (10, 0.0), (20, 0.0), (40, 1.0),
              (0, "ENDBLK"), (8, "0"),
              (0, "ENDSEC")]
    ents = [
        # elevation, no Z
        (0, "CIRCLE"), (8, "HOEHE"), (38, 12.5), (10, 1.0), (20, 2.0), (40, 1.0),
        # elevation and Z 0
        (0, "CIRCLE"), (8, "HOEHE"), (38, -3.0), (10, 1.0), (20, 2.0), (30, 0.0), (40, 1.0),
        # a Z of its own wins
        (0, "CIRCLE"), (8, "HOEHE"), (38, 4.0), (10, 1.0), (20, 2.0), (30, 2.0), (40, 1.0),
        # elevation before the object coordinate conversion
        (0, "CIRCLE"), (8, "HOEHE"), (38, 5.0), (10, 1.0), (20, 2.0), (40, 1.0),
        (210, 0.0), (220, 1.0), (230, 0.0),
        (0, "INSERT"), (8, "HOEHE"), (2, "PFEIL"), (38, 7.0), (10, 3.0), (20, -4.0),
        (0, "INSERT"), (8, "HOEHE"), (2, "PFEIL"), (38, 7.0), (10, 3.0), (20, -4.0),
        (210, 1.0), (220, 1.0), (230, 1.0),
        (0, "TEXT"), (8, "HOEHE"), (38, 2.5), (10, 6.0), (20, 7.0), (40, 1.0), (1, "A"),
        (72, 2), (11, 8.0), (21, 9.0),
        (0, "TEXT"), (8, "HOEHE"), (38, 2.5), (10, 6.0), (20, 7.0), (40, 1.0), (1, "B"),
        (72, 1), (73, 2), (11, 8.0), (21, 9.0), (210, 0.0), (220, 0.0), (230, -1.0),
        # no group 11: the alignment point is the insertion point
        (0, "TEXT"), (8, "HOEHE"), (38, 1.5), (10, 6.0), (20, 7.0), (40, 1.0), (1, "C"),
        (0, "ENDSEC"), (0, "EOF")]
    write_hand(path, r12_header() + r12_layer_table(["0", "HOEHE"]) + blocks +
               [(0, "SECTION"), (2, "ENTITIES")] + ents)


# (halign 72, valign 73) for the alignment codes 0..14
ALIGNMENTS = [(0, 0), (1, 0), (2, 0), (3, 0), (4, 0), (5, 0),
              (0, 3), (1, 3), (2, 3), (0, 2), (1, 2), (2, 2), (0, 1), (1, 1), (2, 1)]


@fixture
def text_alignments_r2000(path):
    doc = new_doc("R2000", ["TEXTE"])
    msp = doc.modelspace()
    for code, (h, v) in enumerate(ALIGNMENTS):
        t = msp.add_text(f"A{code}", dxfattribs={"layer": "TEXTE",
                                                 "insert": (code, -code, 0.5)})
        t.dxf.halign = h
        t.dxf.valign = v
        t.dxf.align_point = (100 + code, 200 + 2 * code, 1.5)
    save(doc, path)


@fixture
def text_without_align_point_r2000(path):
    doc = new_doc("R2000", ["TEXTE"])
    msp = doc.modelspace()
    for i, (h, v) in enumerate([(0, 0), (1, 0), (4, 0), (1, 2), (2, 1)]):
        t = msp.add_text("X", dxfattribs={"layer": "TEXTE", "insert": (i, 2 * i, 3)})
        t.dxf.halign = h
        t.dxf.valign = v
    t = msp.add_text("E", dxfattribs={"layer": "TEXTE", "insert": (1, 2, 3),
                                      "extrusion": (0, -1, 0)})
    t.dxf.halign = 2
    save(doc, path)
    entities = path.read_text().split("\nENTITIES\n")[1].split("\nENDSEC\n")[0]
    assert "\n 11\n" not in entities


def layout_contents(doc, layer_msp="MODELL", layer_psp="PAPIER"):
    msp = doc.modelspace()
    psp = doc.layouts.get("Layout1")
    second = doc.layouts.new("Blatt 2")
    for i in range(3):
        msp.add_circle((i, 0), 1, dxfattribs={"layer": layer_msp})
        psp.add_circle((i, 10), 1, dxfattribs={"layer": layer_psp})
        second.add_circle((i, 20), 1, dxfattribs={"layer": layer_psp})
    msp.add_point((1, 2, 3), dxfattribs={"layer": layer_msp})
    psp.add_point((4, 5, 6), dxfattribs={"layer": layer_psp})
    psp.add_text("P", dxfattribs={"layer": layer_psp, "insert": (7, 8)})
    msp.add_text("M", dxfattribs={"layer": layer_msp, "insert": (9, 10)})


@fixture
def paperspace_layouts_r2000(path):
    doc = new_doc("R2000", ["MODELL", "PAPIER"])
    layout_contents(doc)
    save(doc, path)
    interleave_layouts(path, "cp1252", psp_handle(doc))


@fixture
def paperspace_r12(path):
    doc = new_doc("R12", ["MODELL", "PAPIER"])
    msp = doc.modelspace()
    psp = doc.layouts.active_layout()
    for i in range(3):
        msp.add_circle((i, 0), 1, dxfattribs={"layer": "MODELL"})
        psp.add_circle((i, 10), 1, dxfattribs={"layer": "PAPIER"})
    psp.add_point((4, 5, 6), dxfattribs={"layer": "PAPIER"})
    msp.add_point((1, 2, 3), dxfattribs={"layer": "MODELL"})
    save(doc, path)
    interleave_layouts(path, "cp1252")
    assert "\n 67\n1\n" in path.read_text()


@fixture
def owner_fallback_r2000(path):
    """Entities without owner handle: group 67 decides."""
    doc = new_doc("R2000", ["MODELL", "PAPIER"])
    msp = doc.modelspace()
    psp = doc.layouts.get("Layout1")
    for i in range(3):
        msp.add_circle((i, 0), 1, dxfattribs={"layer": "MODELL"})
        psp.add_circle((i, 10), 1, dxfattribs={"layer": "PAPIER"})
    save(doc, path)
    handle = psp_handle(doc)
    interleave_layouts(path, "cp1252", handle)
    pairs = read_pairs(path, "cp1252")
    start, end = entities_span(pairs)
    body = []
    for chunk in split_entities(pairs[start:end]):
        paper = in_paper_space(chunk, handle)
        chunk = [p for p in chunk if p[0].strip() != "330"]
        if paper and not any(p[0].strip() == "67" for p in chunk):
            chunk.insert(2, (" 67", "1"))
        body += chunk
    write_pairs(path, pairs[:start] + body + pairs[end:], "cp1252")


@fixture
def minsert_r2000(path):
    doc = new_doc("R2000", ["RASTER"])
    blk = doc.blocks.new("STUETZE")
    blk.add_point((0, 0))
    msp = doc.modelspace()
    for cols, rows in [(1, 1), (3, 1), (1, 2), (4, 5), (1, 1), (0, 0)]:
        ref = msp.add_blockref("STUETZE", (cols, rows, 0.5), dxfattribs={"layer": "RASTER"})
        if cols > 1 or rows > 1:
            ref.grid(size=(rows, cols), spacing=(2.5, 1.25))
    save(doc, path)
    # Counts of 0, as some programs write them, on the last insert.
    pairs = read_pairs(path, "cp1252")
    start, end = entities_span(pairs)
    pairs[end:end] = [(" 70", "0"), (" 71", "0")]
    write_pairs(path, pairs, "cp1252")


@fixture
def blocks_r2000(path):
    doc = new_doc("R2000", ["BLOECKE", "INNEN"])
    tuer = doc.blocks.new("TUER")
    tuer.add_circle((0, 0), 1, dxfattribs={"layer": "INNEN"})
    tuer.add_point((1, 1), dxfattribs={"layer": "INNEN"})
    tuer.add_text("innen", dxfattribs={"layer": "INNEN"})
    fenster = doc.blocks.new("Fenster")
    fenster.add_blockref("TUER", (2, 2), dxfattribs={"layer": "INNEN"})
    anon = doc.blocks.new_anonymous_block("U")
    anon.add_circle((5, 5), 2, dxfattribs={"layer": "INNEN"})
    dim = doc.blocks.new_anonymous_block("D")
    dim.add_line((0, 0), (1, 0), dxfattribs={"layer": "INNEN"})
    doc.layouts.new("Blatt 2").add_circle((0, 0), 1)
    msp = doc.modelspace()
    msp.add_blockref("TUER", (1, 2, 3), dxfattribs={"layer": "BLOECKE"})
    msp.add_blockref("Fenster", (4, 5, 6), dxfattribs={"layer": "BLOECKE"})
    msp.add_blockref(anon.name, (7, 8, 9), dxfattribs={"layer": "BLOECKE"})
    save(doc, path)


def add_subentities(doc, msp):
    blk = doc.blocks.new("SCHILD")
    blk.add_attdef("NUMMER", (0, 0), dxfattribs={"layer": "ATTRIBUTE"})
    ref = msp.add_blockref("SCHILD", (1, 2, 3), dxfattribs={"layer": "BLOECKE"})
    ref.add_attrib("NUMMER", "17", (1, 2, 3), dxfattribs={"layer": "ATTRIBUTE"})
    ref.add_attrib("NAME", "Ost", (1, 3, 3), dxfattribs={"layer": "ATTRIBUTE"})
    msp.add_polyline2d([(0, 0), (1, 0), (1, 1)], dxfattribs={"layer": "LINIEN"})
    msp.add_circle((4, 5, 6), 1, dxfattribs={"layer": "KREISE"})


@fixture
def subentities_r2000(path):
    doc = new_doc("R2000", ["BLOECKE", "ATTRIBUTE", "LINIEN", "KREISE"])
    msp = doc.modelspace()
    add_subentities(doc, msp)
    msp.add_attdef("FREI", (9, 9), dxfattribs={"layer": "ATTRIBUTE"})
    save(doc, path)


@fixture
def subentities_r12(path):
    doc = new_doc("R12", ["BLOECKE", "ATTRIBUTE", "LINIEN", "KREISE"])
    add_subentities(doc, doc.modelspace())
    save(doc, path)


UMLAUT_LAYERS = ["Türen", "Wall_Über", "Maße", "Öl-Lager"]


def umlauts(version, path):
    doc = new_doc(version, UMLAUT_LAYERS)
    doc.blocks.new("Schräg").add_point((0, 0))
    msp = doc.modelspace()
    for i, name in enumerate(UMLAUT_LAYERS):
        msp.add_circle((i, 1), 1, dxfattribs={"layer": name})
    msp.add_blockref("Schräg", (2, 3), dxfattribs={"layer": "Türen"})
    save(doc, path)


@fixture
def umlauts_ansi1252_r2000(path):
    umlauts("R2000", path)
    assert "Türen".encode("cp1252") in path.read_bytes()


@fixture
def umlauts_ansi1252_r2004(path):
    umlauts("R2004", path)
    assert "Türen".encode("cp1252") in path.read_bytes()


@fixture
def umlauts_utf8_r2007(path):
    umlauts("R2007", path)
    assert "Türen".encode("utf-8") in path.read_bytes()


@fixture
def umlauts_utf8_r2018(path):
    umlauts("R2018", path)
    assert "Türen".encode("utf-8") in path.read_bytes()


@fixture
def codepage_missing_r2000(path):
    """No $DWGCODEPAGE: the bytes are ANSI_1252."""
    umlauts("R2000", path)
    pairs = read_pairs(path, "cp1252")
    i = pairs.index(("  9", "$DWGCODEPAGE"))
    del pairs[i:i + 2]
    write_pairs(path, pairs, "cp1252")


def codepage(codepage_name, names, path):
    doc = new_doc("R2000", names)
    doc.encoding = toencoding(codepage_name)
    blk = doc.blocks.new(names[0])
    blk.add_point((0, 0))
    msp = doc.modelspace()
    for i, name in enumerate(names):
        msp.add_circle((i, 0), 1, dxfattribs={"layer": name})
    msp.add_blockref(names[0], (0, 0), dxfattribs={"layer": names[-1]})
    save(doc, path)
    assert b"\\U+" not in path.read_bytes()
    assert codepage_name.encode() in path.read_bytes()


# A name in each Windows code page a drawing may declare.
CODEPAGE_NAMES = {
    "ANSI_874": "ชั้น", "ANSI_932": "図面_ｶﾅ", "ANSI_936": "图层", "ANSI_949": "레이어",
    "ANSI_950": "圖層", "ANSI_1250": "Łódź", "ANSI_1251": "Слой", "ANSI_1252": "Größe",
    "ANSI_1253": "Επίπεδο", "ANSI_1254": "Katman_ğış", "ANSI_1255": "שכבה",
    "ANSI_1256": "طبقة", "ANSI_1257": "Sluoksnis_ąčę", "ANSI_1258": "Đơn_Ư",
}


def codepage_r12(codepage_name, path):
    """Hand-made R12 file in one code page: a layer of that script."""
    name = CODEPAGE_NAMES[codepage_name]
    tags = (r12_header([(9, "$DWGCODEPAGE"), (3, codepage_name)]) +
            r12_layer_table(["0", name]) +
            [(0, "SECTION"), (2, "ENTITIES"),
             (0, "POINT"), (8, name), (10, 1.0), (20, 2.0), (30, 3.0),
             (0, "ENDSEC"), (0, "EOF")])
    write_hand(path, tags, encoding=toencoding(codepage_name))


for _codepage in CODEPAGE_NAMES:
    def _make(path, _codepage=_codepage):
        codepage_r12(_codepage, path)
    FIXTURES[f"codepage_{_codepage.lower().replace('_', '')}_r12"] = _make


@fixture
def codepage_ansi1250_r2000(path):
    codepage("ANSI_1250", ["Łódź", "Žilina", "Győr"], path)


@fixture
def codepage_ansi932_r2000(path):
    codepage("ANSI_932", ["図面", "レイヤー"], path)


@fixture
def unicode_escapes_r2000(path):
    """Characters outside ANSI_1252 are written as \\U+XXXX escapes."""
    names = ["Ω-Zone", "Łódź", "Straße"]
    doc = new_doc("R2000", names)
    doc.blocks.new("Δ").add_point((0, 0))
    msp = doc.modelspace()
    for i, name in enumerate(names):
        msp.add_point((i, i, i), dxfattribs={"layer": name})
    msp.add_blockref("Δ", (1, 1), dxfattribs={"layer": "Ω-Zone"})
    save(doc, path)
    # Upper-case hex digits, as CAD programs write them (and ezdxf reads them).
    data = re.sub(rb"\\U\+[0-9a-f]{4}", lambda m: m.group(0).upper(), path.read_bytes())
    path.write_bytes(data)
    assert b"\\U+03A9" in data


@fixture
def unicode_escapes_r2018(path):
    """Escapes are decoded in UTF-8 files too, in either case of hex digit."""
    doc = new_doc("R2018", ["Bäume", "Wasser"])
    doc.blocks.new("Brücke").add_point((0, 0))
    msp = doc.modelspace()
    msp.add_circle((1, 2), 1, dxfattribs={"layer": "Bäume"})
    msp.add_blockref("Brücke", (1, 1), dxfattribs={"layer": "Wasser"})
    save(doc, path)
    text = path.read_bytes().decode("utf-8")
    text = text.replace("Bäume", "B\\U+00E4ume").replace("Brücke", "Br\\U+00fccke")
    path.write_bytes(text.encode("utf-8"))


@fixture
def missing_layer_r2000(path):
    """Layers that entities use but the table lacks."""
    doc = new_doc("R2000", ["VORHANDEN"])
    msp = doc.modelspace()
    msp.add_circle((0, 0), 1, dxfattribs={"layer": "NEU_B"})
    msp.add_point((1, 1), dxfattribs={"layer": "VORHANDEN"})
    msp.add_text("t", dxfattribs={"layer": "NEU_A", "insert": (2, 2)})
    msp.add_circle((3, 3), 1, dxfattribs={"layer": "NEU_B"})
    msp.add_point((4, 4), dxfattribs={"layer": "0"})
    save(doc, path)


@fixture
def minimal_r12(path):
    """Hand-made R12 file with nothing but an ENTITIES section."""
    ents = [(0, "SECTION"), (2, "ENTITIES"),
            (0, "POINT"), (8, "PUNKTE"), (10, 1.0), (20, 2.0), (30, 3.0),
            (0, "CIRCLE"), (10, 4.0), (20, 5.0), (40, 1.0),      # no layer: "0"
            (0, "POINT"), (8, "PAPIER"), (67, 1), (10, 9.0), (20, 9.0), (30, 9.0),
            (0, "TEXT"), (8, "PUNKTE"), (10, 6.0), (20, 7.0), (40, 1.0), (1, "T"),
            (0, "ENDSEC"), (0, "EOF")]
    write_hand(path, ents)


@fixture
def comments_r12(path):
    """Comment tags (999) anywhere between tags."""
    tags = ([(999, "written by a hand-made generator")] + r12_header() +
            r12_layer_table(["0", "KOMMENTAR"]) +
            [(0, "SECTION"), (2, "ENTITIES"), (999, "the points follow"),
             (0, "POINT"), (8, "KOMMENTAR"), (999, "10 is next"), (10, 1.0), (20, 2.0), (30, 3.0),
             (0, "CIRCLE"), (8, "KOMMENTAR"), (10, 4.0), (20, 5.0), (999, "0"), (40, 1.0),
             (0, "ENDSEC"), (999, "EOF"), (0, "EOF")])
    write_hand(path, tags)


@fixture
def reactors_xdata_r2000(path):
    """Reactor handles (330 inside 102 groups) that are not the owner, and
    extended data whose codes 1010.. look like points."""
    doc = new_doc("R2000", ["MODELL", "PAPIER"])
    doc.appids.new("ZUV")
    msp = doc.modelspace()
    psp = doc.layouts.get("Layout1")
    msp_record = doc.block_records.get("*Model_Space").dxf.handle
    psp_record = psp_handle(doc)
    xdata = [(1000, "Messpunkt"), (1010, (90, 91, 92)), (1040, 2.5), (1070, 3)]
    for i in range(2):
        c = msp.add_circle((i, 1, 2), 1, dxfattribs={"layer": "MODELL"})
        c.set_reactors([psp_record])
        c.set_xdata("ZUV", xdata)
        p = psp.add_point((i, 5, 6), dxfattribs={"layer": "PAPIER"})
        p.set_reactors([msp_record])
        t = msp.add_text("T", dxfattribs={"layer": "MODELL", "insert": (i, 3, 4)})
        t.set_xdata("ZUV", xdata)
    save(doc, path)
    interleave_layouts(path, "cp1252", psp_record)


@fixture
def binary_r12(path):
    doc = new_doc("R12", ["KREISE", "Türen"])
    doc.blocks.new("BLK").add_point((0, 0))
    msp = doc.modelspace()
    msp.add_circle((1.25, 2.5, 3.75), 1, dxfattribs={"layer": "KREISE",
                                                      "extrusion": (0, 1, 1)})
    msp.add_blockref("BLK", (4, 5, 6), dxfattribs={"layer": "Türen"})
    t = msp.add_text("T", dxfattribs={"layer": "KREISE", "insert": (7, 8, 9)})
    t.dxf.halign, t.dxf.valign, t.dxf.align_point = 2, 3, (10, 11, 9)
    msp.add_point((12, 13, 14), dxfattribs={"layer": "0"})
    doc.layouts.active_layout().add_circle((0, 0), 1)
    save(doc, path, fmt="bin")


def binary_content(doc):
    doc.blocks.new("BLK").add_point((0, 0))
    msp = doc.modelspace()
    msp.add_circle((1.25, 2.5, 3.75), 1, dxfattribs={"layer": "KREISE",
                                                      "extrusion": (0, 1, 1)})
    ref = msp.add_blockref("BLK", (4, 5, 6), dxfattribs={"layer": "Türen"})
    ref.add_attrib("A", "1", (4, 5, 6))
    msp.add_blockref("BLK", (4, 5, 6), dxfattribs={"layer": "Türen"}).grid((2, 3), (1, 1))
    t = msp.add_text("T", dxfattribs={"layer": "KREISE", "insert": (7, 8, 9)})
    t.dxf.halign, t.dxf.valign, t.dxf.align_point = 2, 3, (10, 11, 9)
    msp.add_point((12, 13, 14), dxfattribs={"layer": "0"})
    msp.add_lwpolyline([(0, 0), (1, 1)], dxfattribs={"layer": "KREISE"})
    doc.layouts.get("Layout1").add_circle((0, 0), 1)


@fixture
def binary_r2000(path):
    doc = new_doc("R2000", ["KREISE", "Türen"])
    binary_content(doc)
    save(doc, path, fmt="bin")


@fixture
def binary_r2018(path):
    doc = new_doc("R2018", ["KREISE", "Türen"])
    binary_content(doc)
    save(doc, path, fmt="bin")


@fixture
def crlf_r2000(path):
    doc = new_doc("R2000", ["KREISE"])
    doc.blocks.new("BLK").add_point((0, 0))
    msp = doc.modelspace()
    msp.add_circle((1, 2, 3), 1, dxfattribs={"layer": "KREISE"})
    msp.add_blockref("BLK", (4, 5, 6), dxfattribs={"layer": "KREISE"})
    msp.add_text("T", dxfattribs={"layer": "KREISE", "insert": (7, 8, 9)})
    save(doc, path)
    write_pairs(path, read_pairs(path, "cp1252"), "cp1252", newline="\r\n")


@fixture
def blanks_r2000(path):
    """Blanks before and after group codes."""
    doc = new_doc("R2000", ["KREISE"])
    doc.blocks.new("BLK").add_point((0, 0))
    msp = doc.modelspace()
    msp.add_circle((1, 2, 3), 1, dxfattribs={"layer": "KREISE"})
    msp.add_blockref("BLK", (4, 5, 6), dxfattribs={"layer": "KREISE"})
    msp.add_text("T", dxfattribs={"layer": "KREISE", "insert": (7, 8, 9)})
    save(doc, path)
    pairs = read_pairs(path, "cp1252")
    padded = []
    for i, (code, value) in enumerate(pairs):
        code = code.strip()
        code = [f"{code}  ", f"   {code} ", f"{code:>6}", code][i % 4]
        padded.append((code, value))
    write_pairs(path, padded, "cp1252")


@fixture
def other_types_r2000(path):
    doc = new_doc("R2000", ["SONST"])
    msp = doc.modelspace()
    a = {"layer": "SONST"}
    msp.add_line((0, 0), (1, 1), dxfattribs=a)
    msp.add_arc((0, 0), 1, 0, 90, dxfattribs=a)
    msp.add_mtext("m", dxfattribs=a)
    msp.add_lwpolyline([(0, 0), (1, 0)], dxfattribs=a)
    msp.add_ellipse((0, 0), (2, 0), 0.5, dxfattribs=a)
    msp.add_attdef("TAG", (1, 1), dxfattribs=a)
    msp.add_circle((5, 6, 7), 1, dxfattribs=a)
    save(doc, path)
    # An entity type no CAD program knows, between the known ones.
    pairs = read_pairs(path, "cp1252")
    start, end = entities_span(pairs)
    owner = doc.block_records.get("*Model_Space").dxf.handle
    unknown = [("  0", "ZUV_UNBEKANNT"), ("  5", "FFFF0"), ("330", owner),
               ("100", "AcDbEntity"), ("  8", "SONST"), (" 10", "1.0"), (" 20", "2.0")]
    pairs[start + 0:start + 0] = unknown
    write_pairs(path, pairs, "cp1252")


# ---------------------------------------------------------------------------
# The second opinion

CLASS_NAMES = {
    "CIRCLE": "AcDbCircle", "POINT": "AcDbPoint", "TEXT": "AcDbText",
    "LINE": "AcDbLine", "ARC": "AcDbArc", "MTEXT": "AcDbMText",
    "ATTDEF": "AcDbAttributeDefinition", "LWPOLYLINE": "AcDbPolyline",
    "ELLIPSE": "AcDbEllipse",
}


# ezdxf 0.18 writes \\U+xxxx escapes with lower-case hex digits but decodes
# only upper-case ones; names left undecoded are decoded here, in either case.
UNICODE_ESCAPE = re.compile(r"\\U\+([0-9A-Fa-f]{4})")


def decode(name):
    return UNICODE_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), name)


def raw_sections(path):
    """The file's sections as ezdxf's tag layer reads them."""
    if is_binary_dxf_file(str(path)):
        tags = binary_tags_loader(path.read_bytes(), errors="strict")
    else:
        info = dxf_file_info(str(path))
        stream = open(path, encoding=info.encoding, errors="strict")
        tags = ascii_tags_loader(stream)
    return load_dxf_structure(tag_compiler(iter(tags)))


def layer_list(sections):
    table = [e.get_first_value(2) for e in sections.get("TABLES", [])
             if e[0] == (0, "LAYER")]
    layers = [decode(n) for n in table]
    if "0" not in layers:
        layers.insert(0, "0")
    # Layers named by entities (in blocks and in the drawing) but missing
    # from the table follow in order of first use.
    for section in ("BLOCKS", "ENTITIES"):
        for e in sections.get(section, []):
            if e[0].value in ("BLOCK", "ENDBLK", "SECTION"):
                continue
            name = decode(e.get_first_value(8, "0"))
            if name not in layers:
                layers.append(name)
    return layers


def block_list(sections):
    return [decode(e.get_first_value(2)) for e in sections.get("BLOCKS", [])
            if e[0] == (0, "BLOCK")]


def alignment_code(halign, valign):
    if valign == 0:
        return halign
    assert 0 <= halign <= 2 and 1 <= valign <= 3, (halign, valign)
    return 6 + 3 * (3 - valign) + halign


def point(v):
    return "\t".join(repr(float(c)) for c in v)


def entity_records(e):
    kind = e.dxftype()
    def wcs(v):
        return OCS(e.dxf.get("extrusion", (0, 0, 1))).to_wcs(Vec3(v))

    members = []
    if kind == "INSERT":
        multiple = e.dxf.get("column_count", 1) > 1 or e.dxf.get("row_count", 1) > 1
        cls = "AcDbMInsertBlock" if multiple else "AcDbBlockReference"
        members = [("name", decode(e.dxf.name)),
                   ("InsertionPoint", point(wcs(e.dxf.insert)))]
    elif kind == "CIRCLE":
        cls = CLASS_NAMES[kind]
        members = [("Center", point(wcs(e.dxf.center)))]
    elif kind == "POINT":
        cls = CLASS_NAMES[kind]
        members = [("Coordinates", point(e.dxf.location))]
    elif kind == "TEXT":
        cls = CLASS_NAMES[kind]
        insert = e.dxf.insert
        align = e.dxf.get("align_point", insert)
        members = [("InsertionPoint", point(wcs(insert))),
                   ("Alignment", str(alignment_code(e.dxf.get("halign", 0),
                                                    e.dxf.get("valign", 0)))),
                   ("TextAlignmentPoint", point(wcs(align)))]
    elif kind == "POLYLINE":
        cls = {0: "AcDb2dPolyline", 8: "AcDb3dPolyline"}[e.dxf.flags & 8]
    else:
        cls = CLASS_NAMES.get(kind, "!")
    if e.dxf.is_supported("layer"):
        layer = e.dxf.layer
    else:  # a type ezdxf keeps as raw tags
        layer = e.xtags.get_subclass("AcDbEntity").get_first_value(8, "0")
    lines = [f"entity\t{cls}\t{decode(layer)}"]
    lines += [f"member\t{name}\t{value}" for name, value in members]
    return lines


def record(path):
    sections = raw_sections(path)
    if is_binary_dxf_file(str(path)):
        doc = ezdxf.readfile(str(path), errors="strict")
    else:
        # ezdxf's recovering loader is the one that decodes \\U+XXXX escapes;
        # it must find nothing to repair.
        doc, auditor = ezdxf.recover.readfile(str(path), errors="strict")
        for fix in auditor.fixes + auditor.errors:
            print(f"  ezdxf audit: {fix.message}")
    blocks = block_list(sections)
    # ezdxf names R12's $Model_Space *Model_Space and adds the layout blocks
    # a file lacks; otherwise both readings agree.
    layout_blocks = {"*model_space", "*paper_space"}
    ours = {b.lower().replace("$", "*", 1) for b in blocks}
    theirs = {decode(b.name).lower() for b in doc.blocks}
    assert ours <= theirs and theirs - ours <= layout_blocks, (path, ours, theirs)
    lines = [f"# ezdxf {ezdxf.__version__} reading {path.name} ({doc.dxfversion})"]
    lines += [f"layer\t{n}" for n in layer_list(sections)]
    lines += [f"block\t{n}" for n in blocks]
    for e in doc.modelspace():
        lines += entity_records(e)
    return "\n".join(lines) + "\n"


def main(names):
    OUT.mkdir(exist_ok=True)
    for name in names or FIXTURES:
        path = OUT / f"{name}.dxf"
        FIXTURES[name](path)
        (OUT / f"{name}.rec").write_text(record(path), encoding="utf-8")
        print(f"{path.relative_to(HERE)}: {path.stat().st_size} bytes")


if __name__ == "__main__":
    main(sys.argv[1:])
