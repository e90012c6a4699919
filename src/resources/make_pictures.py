#!/usr/bin/python3
"""Writes the program's pictures (flat SVG) and velk.qrc. Run from anywhere; output next to this file."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "images")

ACCENT = "#3085C5"
GREEN = "#3CB34A"
GREY = "#9AA3AB"
ORANGE = "#F29B1D"
RED = "#E23B2E"
PURPLE = "#8E5CC4"
DARK = "#5B646C"


def write(rel, body, w, h, extra=""):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d"%s>\n%s\n</svg>\n'
                % (w, h, w, h, extra, body))
    return rel


# ---- tank pictures (tree icons and card pictures, drawn on 128 x 128) ----
def silo(colour, level, mark=""):
    """A silo on legs: body, cone, fill level 0..5, optional mark in the top-right disc."""
    body_top, body_bottom = 14, 78
    fill_h = int((body_bottom - body_top) * level / 5)
    parts = [
        '<rect x="40" y="92" width="6" height="30" fill="%s"/>' % DARK,
        '<rect x="82" y="92" width="6" height="30" fill="%s"/>' % DARK,
        '<rect x="36" y="116" width="56" height="5" rx="2" fill="%s"/>' % DARK,
        '<path d="M30 %d H98 V%d L68 104 H60 L30 %d Z" fill="#FFFFFF" stroke="%s" stroke-width="5"/>'
        % (body_top, body_bottom, body_bottom, colour),
    ]
    if level > 0:
        parts.append('<rect x="34" y="%d" width="60" height="%d" fill="%s" opacity="0.85"/>'
                     % (body_bottom - fill_h, fill_h, colour))
    parts.append('<path d="M33 %d H95 L67 101 H61 Z" fill="%s" opacity="%s"/>'
                 % (body_bottom + 2, colour, "0.85" if level > 0 else "0.25"))
    parts.append('<ellipse cx="64" cy="%d" rx="34" ry="6" fill="%s"/>' % (body_top, colour))
    if mark:
        parts.append(mark)
    return "\n".join(parts)


def disc(colour, glyph):
    return ('<circle cx="100" cy="28" r="22" fill="%s" stroke="#FFFFFF" stroke-width="4"/>'
            '<text x="100" y="38" font-family="sans-serif" font-size="28" font-weight="bold" fill="#FFFFFF" '
            'text-anchor="middle">%s</text>' % (colour, glyph))


def station():
    return ('<rect x="14" y="52" width="100" height="66" fill="%s"/>'
            '<path d="M8 56 L64 14 L120 56 Z" fill="%s"/>'
            '<rect x="30" y="70" width="18" height="18" fill="#FFFFFF"/><rect x="80" y="70" width="18" height="18" fill="#FFFFFF"/>'
            '<rect x="54" y="84" width="20" height="34" fill="#FFFFFF"/>' % (ACCENT, "#22608F"))


def site():
    return ('<rect x="24" y="16" width="8" height="104" fill="%s"/>'
            '<path d="M32 18 L108 30 L32 54 Z" fill="%s"/>'
            '<rect x="12" y="114" width="104" height="8" rx="3" fill="%s"/>' % (DARK, ORANGE, DARK))


def unassigned():
    return ('<path d="M10 30 H50 L58 40 H118 V110 H10 Z" fill="%s"/>'
            '<text x="64" y="98" font-family="sans-serif" font-size="54" font-weight="bold" fill="#FFFFFF" '
            'text-anchor="middle">?</text>' % GREY)


TANKS = {
    1: silo(GREY, 2),
    2: silo(GREY, 1),
    3: silo(ORANGE, 1, disc(ORANGE, "!")),
    4: silo(RED, 2, disc(RED, "✕")),
    5: silo(PURPLE, 2, disc(PURPLE, "¥")),
    6: silo(DARK, 0, disc(DARK, "—")),
    9: silo(GREY, 2),
    10: silo(GREEN, 1), 11: silo(GREEN, 2), 12: silo(GREEN, 3), 13: silo(GREEN, 4), 14: silo(GREEN, 5),
    15: silo(GREY, 1), 16: silo(GREY, 2), 17: silo(GREY, 3), 18: silo(GREY, 4), 19: silo(GREY, 5),
    20: silo(RED, 0, disc(RED, "!")),
    21: silo(GREY, 0, disc(RED, "✕")),
    22: silo(ORANGE, 0, disc(RED, "!")),
    23: silo(GREY, 0),
}


def lock(locked):
    # 128 x 128 and transparent but for a small padlock, so the card can lay it over its picture.
    shackle = ("M52 110 V102 a8 8 0 0 1 16 0 V110" if locked else "M52 110 V102 a8 8 0 0 1 16 0 V104")
    colour = RED if locked else GREEN
    offset = "" if locked else ' transform="translate(-8 0)"'
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="4"%s/>'
            '<rect x="46" y="108" width="28" height="20" rx="3" fill="%s"/>'
            '<circle cx="60" cy="117" r="3" fill="#FFFFFF"/>' % (shackle, colour, offset, colour))


# ---- 32-pixel bar icons (white on the accent buttons) ----
def icon(body):
    return '<g fill="none" stroke="#FFFFFF" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round">%s</g>' % body


TOOLBAR = [
    icon('<path d="M5 27 V12 L16 5 L27 12 V27 Z"/><path d="M13 27 V19 H19 V27"/>'),                       # station
    icon('<circle cx="16" cy="11" r="5"/><path d="M6 27 c0-7 4-10 10-10 s10 3 10 10"/>'),                  # users
    icon('<path d="M9 23 V14 a7 7 0 0 1 14 0 V23 L25 25 H7 Z"/><path d="M14 28 h4"/>'),                    # alarms
    icon('<circle cx="16" cy="16" r="11"/><path d="M16 9 V16 L21 19"/>'),                                  # history
    icon('<path d="M9 5 H23 V19 L18 24 H14 L9 19 Z"/><path d="M11 24 L9 29 M21 24 L23 29"/>'),             # tanks
    icon('<path d="M5 27 H27"/><path d="M8 27 V18 M14 27 V10 M20 27 V14 M26 27 V7"/>'),                     # statistics
    icon('<rect x="4" y="8" width="24" height="17" rx="2"/><path d="M4 13 H28 M8 20 H14"/>'),              # renewal
    icon('<path d="M5 13 H10 L17 7 V25 L10 19 H5 Z"/><path d="M21 11 a7 7 0 0 1 0 10 M24 8 a11 11 0 0 1 0 16"/>'),  # sound
    '<rect x="1" y="4" width="30" height="20" rx="10" fill="%s"/>' % RED,                                # badge
]

MAINBAR = [
    icon('<path d="M16 4 V15"/><path d="M9 8 a11 11 0 1 0 14 0"/>'),                                       # exit
    icon('<circle cx="16" cy="16" r="11"/><path d="M5 16 H27 M16 5 c-6 6 -6 16 0 22 M16 5 c6 6 6 16 0 22"/>'),  # web site
    icon('<path d="M4 8 L11 5 L21 8 L28 5 V24 L21 27 L11 24 L4 27 Z"/><path d="M11 5 V24 M21 8 V27"/>'),   # map switch
    icon('<rect x="4" y="6" width="24" height="20" rx="2"/><path d="M9 13 L13 16 L9 19 M15 20 H22"/>'),    # debug
    icon('<rect x="5" y="5" width="9" height="9"/><rect x="18" y="5" width="9" height="9"/>'
         '<rect x="5" y="18" width="9" height="9"/><rect x="18" y="18" width="9" height="9"/>'),            # tool window
    icon('<circle cx="16" cy="16" r="11"/><path d="M11 16 L15 20 L22 12"/>'),                              # update: current
    icon('<path d="M16 5 V20 M10 14 L16 20 L22 14 M6 26 H26"/>') + '<circle cx="26" cy="6" r="5" fill="%s"/>' % RED,  # new
]

KINDS = [  # alarm kinds 3..6 on 48 x 48
    '<circle cx="24" cy="24" r="22" fill="%s"/><text x="24" y="33" font-family="sans-serif" font-size="26" '
    'font-weight="bold" fill="#FFFFFF" text-anchor="middle">!</text>' % ORANGE,
    '<circle cx="24" cy="24" r="22" fill="%s"/><path d="M15 15 L33 33 M33 15 L15 33" stroke="#FFFFFF" '
    'stroke-width="5" stroke-linecap="round"/>' % RED,
    '<circle cx="24" cy="24" r="22" fill="%s"/><text x="24" y="33" font-family="sans-serif" font-size="26" '
    'font-weight="bold" fill="#FFFFFF" text-anchor="middle">¥</text>' % PURPLE,
    '<circle cx="24" cy="24" r="22" fill="%s"/><rect x="13" y="21" width="22" height="6" fill="#FFFFFF"/>' % DARK,
]

TOOLS = [  # tool window buttons, 32 x 32, accent on light
    '<g fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round"><rect x="4" y="6" width="24" height="20" rx="2"/>'
    '<path d="M10 20 H22"/></g>' % ACCENT,
    '<g fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round"><circle cx="16" cy="16" r="11"/>'
    '<path d="M16 9 V16 L21 19 M26 4 V9 H21"/></g>' % ACCENT,
    '<g fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"><rect x="4" y="9" width="24" height="14" rx="2"/>'
    '<path d="M9 16 H12 M20 27 L26 21 L29 24 L23 30 H20 Z"/></g>' % ACCENT,
]


def tab_shape(first, fg, bg):
    # The top-left pixel is the key colour of the shape, so even the first tab has a cut corner.
    left = "M0 25 V4 L4 0" if first else "M0 25 L10 0"
    return ('<rect width="160" height="25" fill="%s"/><path d="%s H150 L160 25 Z" fill="%s"/>' % (bg, left, fg))


def tab_picture(first, fill, line):
    left = "M0.5 25 V4.5 L4.5 0.5" if first else "M0.5 25 L10.5 0.5"
    return '<path d="%s H149.5 L159.5 25 Z" fill="%s" stroke="%s"/>' % (left, fill, line)


def tab_icon(kind, colour):
    s = 'fill="none" stroke="%s" stroke-width="1.6" stroke-linecap="round"' % colour
    if kind == "ACCESS":
        return '<g %s><path d="M3 4 H13 V12 L10 15 H6 L3 12 Z"/></g>' % s
    if kind == "TIME":
        return '<g %s><circle cx="8" cy="8" r="6.5"/><path d="M8 4 V8 L11 10"/></g>' % s
    return '<g %s><path d="M8 13 V3 M4 7 L8 3 L12 7 M3 14 H13"/></g>' % s


def login_background():
    return ('<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#2C7CBB"/>'
            '<stop offset="1" stop-color="#1B4F7A"/></linearGradient></defs>'
            '<rect width="779" height="426" fill="url(#g)"/>'
            '<rect x="0" y="0" width="779" height="33" fill="%s"/>'
            '<rect x="460" y="60" width="300" height="270" rx="6" fill="#E1E7E7"/>'
            '<g fill="none" stroke="#FFFFFF" stroke-opacity="0.35" stroke-width="3">'
            '<path d="M90 120 H190 V260 L150 300 H130 L90 260 Z"/><path d="M110 300 L100 360 M170 300 L180 360"/>'
            '<path d="M230 160 H310 V270 L280 300 H260 L230 270 Z"/><path d="M245 300 L238 350 M295 300 L302 350"/></g>'
            '<g font-family="sans-serif" font-size="15" fill="%s">'
            '<text x="478" y="108">站点编号</text><text x="478" y="146">用户名</text><text x="478" y="184">密码</text></g>'
            '<g fill="#FFFFFF"><rect x="545" y="89" width="203" height="28"/><rect x="545" y="127" width="203" height="28"/>'
            '<rect x="545" y="165" width="203" height="28"/></g>' % (ACCENT, ACCENT))


def app_icon():
    return ('<rect width="64" height="64" rx="12" fill="%s"/>'
            '<path d="M20 12 H44 V38 L36 46 H28 L20 38 Z" fill="#FFFFFF"/>'
            '<rect x="26" y="26" width="12" height="10" fill="%s"/>'
            '<path d="M24 46 L20 56 M40 46 L44 56" stroke="#FFFFFF" stroke-width="4" stroke-linecap="round"/>' % (ACCENT, GREEN))


def message_icon(kind):
    colour = ACCENT if kind == "info" else (ORANGE if kind == "question" else RED)
    glyph = {"info": "i", "question": "?", "error": "!"}[kind]
    return ('<circle cx="36.5" cy="36.5" r="32" fill="%s"/><text x="36.5" y="52" font-family="sans-serif" '
            'font-size="44" font-weight="bold" fill="#FFFFFF" text-anchor="middle">%s</text>' % (colour, glyph))


def main():
    files = []
    files.append(write("app.svg", app_icon(), 64, 64))
    for kind in ("info", "question", "error"):
        files.append(write("msg_%s.svg" % kind, message_icon(kind), 73, 73))
    for i in range(24):
        if i == 0:
            body = station()
        elif i == 7:
            body = site()
        elif i == 8:
            body = unassigned()
        else:
            body = TANKS[i]
        files.append(write("tree/%d.svg" % i, body, 128, 128))
    files.append(write("lock/1.svg", lock(True), 128, 128))
    files.append(write("lock/0.svg", lock(False), 128, 128))
    for i, body in enumerate(TOOLBAR):
        files.append(write("toolbar/%d.svg" % i, body, 32, 32))
    for i, body in enumerate(MAINBAR):
        files.append(write("mainbar/%d.svg" % i, body, 32, 32))
    for i, body in enumerate(KINDS):
        files.append(write("kind/%d.svg" % (i + 3), body, 48, 48))
    for i, body in enumerate(TOOLS):
        files.append(write("tool/%d.svg" % i, body, 32, 32))
    crisp = ' shape-rendering="crispEdges"'
    files.append(write("FIRSTB.svg", tab_shape(True, "#000000", "#FFFFFF"), 160, 25, crisp))
    files.append(write("TAB.svg", tab_shape(False, "#000000", "#FFFFFF"), 160, 25, crisp))
    files.append(write("FIRST.svg", tab_picture(True, ACCENT, "#22608F"), 160, 25))
    files.append(write("NOSEL.svg", tab_picture(False, ACCENT, "#22608F"), 160, 25))
    files.append(write("FIRST1.svg", tab_picture(True, "#FFFFFF", ACCENT), 160, 25))
    files.append(write("SEL.svg", tab_picture(False, "#FFFFFF", ACCENT), 160, 25))
    for kind in ("ACCESS", "TIME", "UPLOAD"):
        files.append(write("%s.svg" % kind, tab_icon(kind, "#397AE0"), 16, 16))
        files.append(write("%s1.svg" % kind, tab_icon(kind, "#FFFFFF"), 16, 16))
    files.append(write("login_bg.svg", login_background(), 779, 426))

    # The shadow: soft edges around a transparent middle, as a PNG with alpha.
    shadow = os.path.join(OUT, "SHADOW.png")
    subprocess.run(["convert", "-size", "623x415", "xc:none", "-fill", "rgba(0,0,0,0.45)", "-draw",
                    "roundrectangle 6,6 616,408 4,4", "-channel", "A", "-blur", "0x3",
                    "-fill", "none", "-draw", "rectangle 12,12 610,402", shadow], check=True)
    files.append("SHADOW.png")

    with open(os.path.join(HERE, "velk.qrc"), "w") as f:
        f.write('<RCC>\n    <qresource prefix="/velk">\n')
        for rel in sorted(files):
            f.write('        <file alias="%s">images/%s</file>\n' % (rel, rel))
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
