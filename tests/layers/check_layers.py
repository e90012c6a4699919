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
                        if not os.path.isfile(os.path.join(src, target)):
                            continue  # generated (moc, ui) or a sibling of the same folder
                        up = floor(target)
                        if up > own:
                            found.append(f"{where}: {NAMES[own]} floor includes {NAMES[up]} floor \"{target}\"")
                    elif own < 4:
                        module, _, header = target.rpartition("/")
                        if module in GUI_MODULES or (not module and header in gui):
                            found.append(f"{where}: {NAMES[own]} floor includes widget header <{target}>")
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    src = sys.argv[1]
    gui = gui_headers(sys.argv[2]) if len(sys.argv) > 2 else set()
    found = offences(src, gui)
    for line in found:
        print(line)
    print(f"{len(found)} layer offence(s) in {src}")
    return min(len(found), 100)


if __name__ == "__main__":
    sys.exit(main())
