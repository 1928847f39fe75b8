#!/usr/bin/env python3
"""Checks ARCHITECTURE.md's module table against the code.

Each row of the table under "What lives where" names its folders (and, in
parentheses, the files of a folder it covers, when a folder has two rows) and,
in "Knows of", the terms a module may use, separated by commas. A term may end
in a note in parentheses; when the note names files of the module (by their
stem, in backticks), only those files may use it. The check fails when a
module's source file includes, or its CMake lines link, what no term of its
row allows, when a term is unknown, or when a source file is in no row.
The C++ standard library and the system's C headers are open to every module;
rows with an empty "Knows of" (tests, benchmarks, packaging) are not checked.

usage: check_architecture.py ROOT QT_INCLUDE_DIR
"""
import os
import re
import sys

# What each term allows: project paths (prefixes) to include, CMake targets
# to link, and kinds of system headers.
TERMS = {
    "the standard library": {},
    "dlopen": {"system": {"dlfcn"}, "targets": {"${CMAKE_DL_LIBS}"}},
    "iconv": {"system": {"iconv"}},
    "ICU": {"system": {"icu"}, "targets": {"ICU::i18n", "ICU::uc"}},
    "Boost.Geometry": {"system": {"boost"}, "targets": {"Boost::headers"}},
    "Qt Core": {"qt": {"QtCore"}, "targets": {"Qt6::Core"}},
    "Qt Gui": {"qt": {"QtCore", "QtGui"}, "targets": {"Qt6::Core", "Qt6::Gui"}},
    "Qt Widgets": {"qt": {"QtCore", "QtGui", "QtWidgets"}, "targets": {"Qt6::Core", "Qt6::Gui", "Qt6::Widgets"}},
    "Qt Svg": {"qt": {"QtSvg"}, "targets": {"Qt6::Svg"}},
    "Qt Test": {"qt": {"QtTest"}, "targets": {"Qt6::Test"}},
    "host interface": {"paths": {"host/AcadHost.h", "host/M01_Declarations.h"},
                       "targets": {"zuv_hostapi", "zuv_declarations"}},
    "support": {"paths": {"support/", "ZUV_Version.h"},
                "targets": {"zuv_support", "zuv_sorted_list", "zuv_support_ui", "zuv_ini"}},
    "export": {"paths": {"export/"}, "targets": {"zuv_export"}},
    "settings": {"paths": {"settings/"}, "targets": {"zuv_settings"}},
    "dialog": {"paths": {"dialog/"}, "targets": {"zuv_dialog"}},
    "toolkit": {"paths": {"platform/toolkit/"}, "targets": {"zuv_toolkit"}},
    "drawing": {"paths": {"platform/drawing/"}, "targets": {"zuv_drawing"}},
    "component layer": {"paths": {"platform/component/"}, "targets": {"zuv_component"}},
    "component client": {"paths": {"platform/component/AddinClient.h"}, "targets": {"zuv_addin_client"}},
    "add-in interface": {"paths": {"host/ZUV_Vennrik17.h"}},
    "host geometry": {"paths": {"apps/zuv-host/geometry/"}, "targets": {"zuv_hostgeom"}},
}

SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
CODE_SPAN = re.compile(r"`([^`]+)`")


def split_terms(text):
    """Splits at commas outside parentheses; returns (term, note) pairs."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    parts.append(cur)
    result = []
    for part in parts:
        part = part.strip()
        if not part:
            continue
        m = re.match(r"^([^(]*?)\s*(?:\((.*)\))?$", part)
        result.append((m.group(1).strip(), m.group(2) or ""))
    return result


def read_rows(root):
    text = open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8").read()
    section = text.split("## What lives where", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        if not line.startswith("|") or line.startswith("|---") or line.startswith("| Folder"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3:
            continue
        folder_cell, knows = cells[0], cells[2]
        folders = [f for f in CODE_SPAN.findall(folder_cell) if f.endswith("/")]
        m = re.search(r"\(([^)]*)\)", folder_cell)
        files = set(CODE_SPAN.findall(m.group(1))) if m else set()
        if not knows:
            continue  # tests, benchmarks, packaging: not checked
        rows.append({"folders": folders, "files": files, "terms": split_terms(knows), "line": line})
    return rows


def module_files(root, folder, all_folders):
    """The source files of a folder, without those of its own sub-modules and tests."""
    base = os.path.join(root, folder)
    out = []
    for dirpath, dirnames, filenames in os.walk(base):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/") + "/"
        if rel_dir != folder and (rel_dir in all_folders or "/tests/" in "/" + rel_dir):
            dirnames[:] = []
            continue
        for name in filenames:
            if SOURCE.search(name):
                out.append(rel_dir + name)
    return sorted(out)


def qt_module(header, qt_dir):
    first = header.split("/", 1)[0]
    if first.startswith("Qt") and "/" in header:
        return first
    for module in ("QtCore", "QtGui", "QtWidgets", "QtSvg", "QtTest"):
        if os.path.exists(os.path.join(qt_dir, module, header)):
            return module
    return None


def system_kind(header):
    if header.startswith("boost/"):
        return "boost"
    if header == "dlfcn.h":
        return "dlfcn"
    if header == "iconv.h":
        return "iconv"
    if header.startswith("unicode/"):
        return "icu"
    return "std"


def link_targets(root, folder, own_files):
    """The targets that the CMake files of a folder link its own targets with."""
    targets = set()
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/") + "/"
        if rel_dir != folder:
            dirnames[:] = []
            continue
        for name in filenames:
            if name != "CMakeLists.txt" and not name.endswith(".cmake"):
                continue
            text = re.sub(r"#.*", "", open(os.path.join(dirpath, name), encoding="utf-8").read())
            for m in re.finditer(r"target_link_libraries\s*\(([^)]*)\)", text, re.S):
                words = m.group(1).split()
                for w in words[1:]:
                    if w not in ("PUBLIC", "PRIVATE", "INTERFACE"):
                        targets.add(w)
    return targets


REPORT = os.environ.get("ARCH_REPORT") == "1"
used = {}


def main():
    root, qt_dir = sys.argv[1], sys.argv[2]
    rows = read_rows(root)
    all_folders = {f for r in rows for f in r["folders"]}
    problems = []
    own_targets = set()
    for r in rows:
        for term, _ in r["terms"]:
            if term not in TERMS:
                problems.append(f"ARCHITECTURE.md: unknown term \"{term}\" in\n  {r['line']}")
    covered = {}
    for folder in sorted(all_folders):
        files = module_files(root, folder, all_folders)
        stems = {os.path.splitext(os.path.basename(f))[0] for f in files}
        folder_rows = [r for r in rows if folder in r["folders"]]
        own_prefixes = {folder}
        for path in files:
            stem = os.path.splitext(os.path.basename(path))[0]
            mine = [r for r in folder_rows if not r["files"] or stem in r["files"]]
            if not mine:
                problems.append(f"{path}: in no row of ARCHITECTURE.md")
                continue
            allowed = {"paths": set(own_prefixes), "targets": set(), "qt": set(), "system": set()}
            for r in mine:
                for term, note in r["terms"]:
                    rule = TERMS.get(term)
                    if rule is None:
                        continue
                    only = set(CODE_SPAN.findall(note)) & stems
                    if only and stem not in only:
                        continue
                    for key in allowed:
                        allowed[key] |= rule.get(key, set())
            covered[path] = allowed
            text = open(os.path.join(root, path), encoding="utf-8").read()
            here = os.path.dirname(path)
            for kind, header in INCLUDE.findall(text):
                if kind == '"':
                    if header.endswith(".moc") or os.path.exists(os.path.join(root, here, header)):
                        # The file's own folder (or below it), moc output.
                        target = os.path.normpath(os.path.join(here, header)).replace(os.sep, "/")
                    elif os.path.exists(os.path.join(root, folder, header)):
                        target = folder + header  # the module's include folder
                    else:
                        target = header
                    if not any(target == p or (p.endswith("/") and target.startswith(p)) for p in allowed["paths"]):
                        problems.append(f"{path}: includes \"{header}\", which its row does not allow")
                    if REPORT:
                        used.setdefault(folder, set()).add('"' + target + '"')
                    continue
                module = qt_module(header, qt_dir)
                if REPORT:
                    used.setdefault(folder, set()).add(module or system_kind(header))
                if module:
                    if module not in allowed["qt"]:
                        problems.append(f"{path}: includes <{header}> ({module}), which its row does not allow")
                elif system_kind(header) not in allowed["system"] | {"std"}:
                    problems.append(f"{path}: includes <{header}>, which its row does not allow")
        # Link lines: whatever any of the folder's files may use.
        union = set()
        for path in files:
            if path in covered:
                union |= covered[path]["targets"]
        for target in sorted(link_targets(root, folder, files)):
            if target.startswith("zuv_") or target.startswith("Qt6::") or target.startswith("$") \
                    or "::" in target:
                defined_here = re.search(r"add_library\s*\(\s*" + re.escape(target) + r"\b",
                                         "".join(open(os.path.join(root, folder, n), encoding="utf-8").read()
                                                 for n in os.listdir(os.path.join(root, folder))
                                                 if n == "CMakeLists.txt" or n.endswith(".cmake")))
                if defined_here:
                    continue
                if target not in union | {"Threads::Threads", "${CMAKE_THREAD_LIBS_INIT}"}:
                    problems.append(f"{folder}: links {target}, which its row does not allow")
            else:
                pass  # the folder's own targets and executables
    for p in problems:
        print(p)
    if REPORT:
        for folder in sorted(used):
            items = sorted(i for i in used[folder] if i != "std" and not i.startswith('"' + folder))
            print(folder, items, sorted(link_targets(root, folder, [])))
    if problems:
        print(f"{len(problems)} problem(s): make the code or ARCHITECTURE.md true", file=sys.stderr)
        return 1
    print(f"architecture: {len(covered)} files in {len(all_folders)} folders match their rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
