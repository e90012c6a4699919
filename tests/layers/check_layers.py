#!/usr/bin/env python3
"""The floors of src/, bottom to top, and what each may include.

  0 net       net/ and the few platform files the server shares (Log, LogFile, AppMessages, Handover, Now)
  1 platform  the rest of platform/
  2 session   session/
  3 core      every area's folder outside its ui/ (alarms, tree, sync, sites, forecast, dispatch, ...)
  4 windows   controls/ and every */ui/
  5 app       app/
  6 main.cpp

A file includes project headers of its own floor or below, and a file below the windows floor
includes no widget, SVG, multimedia or web-engine header. Prints each offending file:line; the exit
status is the number of offences (capped).
Usage: check_layers.py SRC_DIR [QT_HEADERS_DIR]
       check_layers.py --self-test
"""
import os
import re
import sys

NET_PLATFORM = re.compile(r"^platform/(Log|LogFile|AppMessages|Handover|Now)\.")
# Qt modules that need a display (or pull one in); the core floors stay buildable without them.
GUI_MODULES = ("QtWidgets", "QtSvg", "QtSvgWidgets", "QtMultimedia", "QtMultimediaWidgets",
               "QtWebEngineCore", "QtWebEngineWidgets", "QtWebChannel", "QtOpenGLWidgets",
               "QtPrintSupport")
NAMES = ["net", "platform", "session", "core", "windows", "app", "main"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def floor(rel):
    if rel == "main.cpp":
        return 6
    if rel.startswith("app/"):
        return 5
    if rel.startswith("controls/") or "/ui/" in rel:
        return 4
    if rel.startswith("net/") or NET_PLATFORM.match(rel):
        return 0
    if rel.startswith("platform/"):
        return 1
    if rel.startswith("session/"):
        return 2
    return 3


def gui_headers(qt_dir):
    names = set()
    for module in GUI_MODULES:
        path = os.path.join(qt_dir, module)
        if os.path.isdir(path):
            names.update(n for n in os.listdir(path) if n[:1] == "Q" and "." not in n)
    return names


def resolve(src, folder, target):
    """The path below src that a quoted include names, as the compiler finds it: next to the including
    file first ("ui/X.h", "../app/Y.h"), then from src/. None for a file that is not there."""
    for base in (folder, src):
        path = os.path.normpath(os.path.join(base, target))
        rel = os.path.relpath(path, src).replace(os.sep, "/")
        if os.path.isfile(path) and not rel.startswith("../"):
            return rel
    return None


def offences(src, gui):
    found = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            own = floor(rel)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    where = f"src/{rel}:{number}"
                    if kind == '"':
                        resolved = resolve(src, root, target)
                        if resolved is None:
                            continue  # generated (moc, ui) or outside src/
                        up = floor(resolved)
                        if up > own:
                            found.append(f"{where}: {NAMES[own]} floor includes {NAMES[up]} floor \"{target}\"")
                    elif own < 4:
                        module, _, header = target.rpartition("/")
                        if module in GUI_MODULES or (not module and header in gui):
                            found.append(f"{where}: {NAMES[own]} floor includes widget header <{target}>")
    return found


def self_test():
    """The check finds what it must on a small tree of its own; prints each miss."""
    import tempfile
    files = {
        "app/Main.h": "",
        "app/ui/Win.h": "",
        "tree/Tree.h": "",
        "tree/ui/Panel.h": "",
        "tree/Plain.cpp": '#include "tree/Tree.h"\n#include "Tree.h"\n#include <QString>\n',
        "tree/FromSrc.cpp": '#include "app/Main.h"\n',
        "tree/Relative.cpp": '#include "ui/Panel.h"\n',
        "tree/Up.cpp": '#include "../app/ui/Win.h"\n',
        "tree/Widget.cpp": "#include <QWidget>\n",
    }
    expected = {"src/tree/FromSrc.cpp:1", "src/tree/Relative.cpp:1", "src/tree/Up.cpp:1", "src/tree/Widget.cpp:1"}
    with tempfile.TemporaryDirectory() as top:
        for rel, text in files.items():
            path = os.path.join(top, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        got = {line.split(": ")[0] for line in offences(top, {"QWidget"})}
    misses = sorted(expected ^ got)
    for miss in misses:
        print(f"self-test: {'missed' if miss in expected else 'wrongly flagged'} {miss}")
    return len(misses)


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    src = sys.argv[1]
    # A check pointed at nothing must not pass.
    if not os.path.isdir(src) or not any(n.endswith(".cpp") for _, _, files in os.walk(src) for n in files):
        print(f"no sources under {src}")
        return 100
    gui = gui_headers(sys.argv[2]) if len(sys.argv) > 2 else set()
    if len(sys.argv) > 2 and not gui:
        print(f"no widget headers under {sys.argv[2]}")
        return 100
    found = offences(src, gui)
    for line in found:
        print(line)
    print(f"{len(found)} layer offence(s) in {src}")
    return min(len(found), 100)


if __name__ == "__main__":
    sys.exit(main())
