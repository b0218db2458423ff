#!/usr/bin/python3
"""Writes the editor's seven LYRUI vector documents into resources/.

    /usr/bin/python3 tools/make_lyrui.py [--out resources]

The main front panel, the four keyboard skins and the two logos are drawn here, in
code, so that the artwork can be changed by changing numbers and stays reviewable.
The output is deterministic: no clock, no randomness, fixed key order and numbers
rounded to two decimals, so rerunning the script on an unchanged copy rewrites the
same bytes (the "savedAt" stamp is a constant for that reason).

Conventions the editor relies on:
  * every element the editor draws by name sits at the top level of the main panel
    under that exact name;
  * keys are named "白键 N", "黑键 N", "象牙白键 N" or "粉色升降音键 N" with their
    key number N (the editor adds the skin's note offset); their bodies are solid
    fills, because only solid fills light up, and the layers that follow a key
    ("白键前端 ...", "黑键顶面", ...) carry the gradients;
  * white keys come before black keys in their list, so black keys are drawn and
    hit-tested on top;
  * the Dizazir Oraz Idada skin holds the demo button "jv_29", its glow parts
    "jv_30" and "jv_31" and the status lamp "jv_396".
"""

import argparse
import json
import math
import os

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

WHITE = "白键 "
BLACK = "黑键 "
IVORY = "象牙白键 "
PINK = "粉色升降音键 "
BLACK_PITCHES = {1, 3, 6, 8, 10}


def r2(value):
    value = round(float(value), 2)
    return int(value) if value == int(value) else value


class Doc:
    """One document under construction: hands out element ids in creation order."""

    def __init__(self, name, width, height, prefix):
        self.name = name
        self.width = width
        self.height = height
        self.prefix = prefix
        self.count = 0

    def next_id(self):
        self.count += 1
        return "%s%d" % (self.prefix, self.count)

    def element(self, kind, name, x, y, w, h, **extra):
        element = {"name": name, "id": extra.pop("id", None) or self.next_id(), "type": kind}
        if extra.pop("hidden", False):
            element["visible"] = False
        opacity = extra.pop("opacity", None)
        if opacity is not None:
            element["opacity"] = r2(opacity)
        geometry = {"x": r2(x), "y": r2(y), "width": r2(w), "height": r2(h)}
        for key in ("rotation", "cornerRadius"):
            if extra.get(key):
                geometry[key] = r2(extra.pop(key))
            extra.pop(key, None)
        element["geometry"] = geometry
        element.update({k: v for k, v in extra.items() if v is not None})
        return element

    def rect(self, name, x, y, w, h, fill=None, stroke=None, radius=0, **extra):
        return self.element("rect", name, x, y, w, h, cornerRadius=radius, fill=fill, stroke=stroke, **extra)

    def ellipse(self, name, x, y, w, h, fill=None, stroke=None, **extra):
        return self.element("ellipse", name, x, y, w, h, fill=fill, stroke=stroke, **extra)

    def circle(self, name, cx, cy, radius, fill=None, stroke=None, **extra):
        return self.ellipse(name, cx - radius, cy - radius, 2 * radius, 2 * radius, fill, stroke, **extra)

    def line(self, name, x1, y1, x2, y2, stroke, **extra):
        return self.element("line", name, x1, y1, x2 - x1, y2 - y1, stroke=stroke, **extra)

    def path(self, name, contours, fill=None, stroke=None, **extra):
        """contours: list of (closed, [node, ...]); a node is (x, y) or
        (x, y, inX, inY, outX, outY)."""
        xs, ys, out = [], [], []
        for closed, nodes in contours:
            written = []
            for node in nodes:
                entry = {"x": r2(node[0]), "y": r2(node[1])}
                xs.append(node[0])
                ys.append(node[1])
                if len(node) == 6:
                    entry.update({"inX": r2(node[2]), "inY": r2(node[3]), "outX": r2(node[4]), "outY": r2(node[5])})
                written.append(entry)
            contour = {"nodes": written}
            if not closed:
                contour["closed"] = False
            out.append(contour)
        x0, y0 = min(xs), min(ys)
        return self.element("path", name, x0, y0, max(xs) - x0, max(ys) - y0, fill=fill, stroke=stroke,
                            contours=out, **extra)

    def text(self, name, x, y, w, h, content, size, color, family=None, align=None, spacing=None, bold=None,
             **extra):
        text = {"content": content, "fontSize": r2(size), "color": color}
        if family:
            text["fontFamily"] = family
        if align:
            text["alignment"] = align
        if spacing:
            text["letterSpacing"] = r2(spacing)
        if bold:
            text["bold"] = True
        return self.element("text", name, x, y, w, h, text=text, **extra)

    def group(self, name, children, box=None, **extra):
        """A group's geometry is the union of its children's unless `box` names it
        (a group the editor also uses as a hit box)."""
        if box:
            return self.element("group", name, *box, children=children, **extra)
        boxes = [c["geometry"] for c in children]
        x0 = min(b["x"] for b in boxes)
        y0 = min(b["y"] for b in boxes)
        x1 = max(b["x"] + b["width"] for b in boxes)
        y1 = max(b["y"] + b["height"] for b in boxes)
        return self.element("group", name, x0, y0, x1 - x0, y1 - y0, children=children, **extra)

    def write(self, folder, file_name, elements, art=None):
        root = {
            "format": "LYRUI",
            "schemaVersion": 1,
            "runtimeFormat": "vector",
            "allowSvgRuntime": False,
            "name": self.name,
            "designSize": {"width": self.width, "height": self.height},
            "savedAt": "2026-10-05T19:23:00Z",
            "metadata": {"artBounds": {"x": r2(art[0]), "y": r2(art[1]), "width": r2(art[2]),
                                       "height": r2(art[3])}} if art else {},
            "elements": elements,
        }
        text = json.dumps(root, ensure_ascii=False, separators=(",", ":"))
        with open(os.path.join(folder, file_name), "w", encoding="utf-8", newline="\n") as handle:
            handle.write(text)
            handle.write("\n")
        return len(text.encode("utf-8"))


# ----------------------------------------------------------------------------- paint


def solid(color, opacity=None):
    fill = {"type": "solid", "color": color}
    if opacity is not None:
        fill["opacity"] = r2(opacity)
    return fill


def linear(angle, *stops):
    return {"type": "linear", "angle": r2(angle), "stops": [stop(*s) for s in stops]}


def radial(*stops):
    return {"type": "radial", "stops": [stop(*s) for s in stops]}


def stop(position, color, opacity=None):
    entry = {"position": r2(position), "color": color}
    if opacity is not None:
        entry["opacity"] = r2(opacity)
    return entry


def stroke(color, width=1, opacity=None, join=None, cap=None):
    entry = {"enabled": True, "width": r2(width), "color": color}
    if opacity is not None:
        entry["opacity"] = r2(opacity)
    if join:
        entry["join"] = join
    if cap:
        entry["cap"] = cap
    return entry


def rounded_box(x, y, w, h, r):
    """A closed contour of a rectangle with rounded corners (Bezier quarter arcs)."""
    k = 0.5523 * r
    return (True, [
        (x + r, y, x + r - k, y, x + r, y), (x + w - r, y, x + w - r, y, x + w - r + k, y),
        (x + w, y + r, x + w, y + r - k, x + w, y + r), (x + w, y + h - r, x + w, y + h - r, x + w, y + h - r + k),
        (x + w - r, y + h, x + w - r + k, y + h, x + w - r, y + h), (x + r, y + h, x + r, y + h, x + r - k, y + h),
        (x, y + h - r, x, y + h - r + k, x, y + h - r), (x, y + r, x, y + r, x, y + r - k),
    ])


# ------------------------------------------------------------------------ keyboards


def key_layout(first, last):
    """White and black key slots of a keyboard from MIDI key `first` to `last`:
    [(key, is_black, position in white-key widths)]."""
    keys, white_index = [], 0
    for key in range(first, last + 1):
        if key % 12 in BLACK_PITCHES:
            # Black keys sit over the gap, nudged the way real keyboards group them.
            nudge = {1: -0.08, 3: 0.08, 6: -0.1, 8: 0.0, 10: 0.1}[key % 12]
            keys.append((key, True, white_index + nudge))
        else:
            keys.append((key, False, white_index))
            white_index += 1
    return keys, white_index


def keyboard(doc, first, last, x, y, white_w, white_h, style):
    """The key list of a skin: every white key with its front edge, then every black
    key with its top face, in one element list so that they form one key array."""
    keys, _ = key_layout(first, last)
    whites, blacks = [], []
    black_w = white_w * style.get("black_width", 0.58)
    black_h = white_h * style.get("black_length", 0.62)
    gap = style.get("gap", 0.9)
    lip = style.get("lip", 5.0)

    for key, is_black, slot in keys:
        if is_black:
            continue
        kx = x + slot * white_w
        prefix = style.get("white_prefix", WHITE)
        whites.append(doc.rect(prefix + str(key), kx + gap / 2, y, white_w - gap, white_h,
                               fill=solid(style["white"]), radius=style.get("white_radius", 1.6)))
        whites.append(doc.rect("白键前端 " + str(key), kx + gap / 2, y + white_h - lip, white_w - gap, lip,
                               fill=linear(90, (0, style["white_lip_top"]), (1, style["white_lip_bottom"])),
                               radius=style.get("white_radius", 1.6)))

    for key, is_black, slot in keys:
        if not is_black:
            continue
        kx = x + slot * white_w - black_w / 2
        prefix = style.get("black_prefix", BLACK)
        blacks.append(doc.rect(prefix + str(key), kx, y - 0.5, black_w, black_h,
                               fill=solid(style["black"]), radius=style.get("black_radius", 1.8)))
        inset = black_w * 0.16
        blacks.append(doc.rect("黑键顶面", kx + inset, y, black_w - 2 * inset, black_h * 0.84,
                               fill=linear(90, (0, "#ffffff", 0.0), (0.75, "#ffffff", style.get("black_gloss", 0.10)),
                                           (1, "#ffffff", style.get("black_gloss", 0.10) * 2.2)),
                               radius=style.get("black_radius", 1.8) * 0.8))
    return whites + blacks


def key_shadow(doc, x, y, w):
    """The shade the rail throws on the back of the keys."""
    return doc.rect("键盘阴影", x, y, w, 9, fill=linear(90, (0, "#000000", 0.45), (1, "#000000", 0.0)))


def wood_cheek(doc, name, x, y, w, h, base, dark, radius):
    grain = []
    for i in range(4):
        gx = x + w * (0.22 + 0.19 * i)
        grain.append(doc.path(name + "木纹", [(False, [(gx, y + 6), (gx + 1.6, y + h * 0.35, gx - 2, y + h * 0.2,
                                                                       gx + 3, y + h * 0.5),
                                                         (gx - 0.8, y + h - 6, gx + 1.4, y + h * 0.8, gx, y + h)])],
                              stroke=stroke(dark, 0.8, 0.45)))
    return [doc.rect(name, x, y, w, h, fill=linear(0, (0, base), (0.5, dark), (1, base)), radius=radius)] + grain


def knob(doc, name, cx, cy, radius, value, body, ring, indicator):
    return doc.element("knob", name, cx - radius, cy - radius, 2 * radius, 2 * radius,
                       fill=radial((0, body[0]), (1, body[1])), stroke=stroke("#000000", 1, 0.5),
                       control={"minimum": 0, "maximum": 1, "defaultValue": r2(value), "trackColor": ring,
                                "indicatorColor": indicator, "trackThickness": r2(radius * 0.14),
                                "indicatorWidth": r2(max(1.2, radius * 0.16))})


# ------------------------------------------------------------------------------ skins


def durid_u1(doc):
    """Durid U1: the classic suitcase electric piano, 61 keys, cream lid on a black
    case with walnut cheeks."""
    W, H = 980, 360
    els = [
        doc.rect("投影", 14, 330, 952, 22, fill=radial((0, "#000000", 0.55), (1, "#000000", 0.0))),
        doc.rect("琴身", 10, 40, 960, 300, fill=linear(90, (0, "#2a2725"), (1, "#141312")), radius=14),
        doc.rect("琴盖", 10, 40, 960, 96, fill=linear(90, (0, "#f3ead8"), (0.7, "#e2d5bb"), (1, "#c9b996")), radius=14),
        doc.rect("琴盖接缝", 10, 126, 960, 10, fill=solid("#1b1918")),
        doc.line("琴盖高光", 30, 44, 950, 44, stroke("#ffffff", 1.2, 0.55)),
    ]
    els += wood_cheek(doc, "左侧木板", 10, 40, 42, 300, "#6d3f22", "#4a2815", 12)
    els += wood_cheek(doc, "右侧木板", 928, 40, 42, 300, "#6d3f22", "#4a2815", 12)
    els += [
        doc.rect("面板", 60, 62, 860, 54, fill=linear(90, (0, "#1c1b1a"), (1, "#2b2927")), radius=6),
        doc.text("型号文字", 78, 72, 300, 30, "DURID U1", 22, "#efe6d2", "Arimo", spacing=5, bold=True),
        doc.text("副标题文字", 80, 98, 300, 14, "SIXTY-ONE  ELECTRIC  PIANO", 9, "#b8ab90", "Arimo", spacing=2.5),
    ]
    for i, (label, value) in enumerate((("VOLUME", 0.7), ("TONE", 0.45), ("TREMOLO", 0.3), ("SPEED", 0.55))):
        cx = 640 + i * 72
        els.append(knob(doc, "旋钮 " + label, cx, 86, 15, value, ("#3a3835", "#121110"), "#bfa77a", "#f6ecd5"))
        els.append(doc.text("旋钮文字 " + label, cx - 36, 101, 72, 10, label, 7, "#9c927e", "Arimo", "center", 1))
    els += [
        doc.rect("键床", 56, 140, 868, 190, fill=solid("#0d0c0c"), radius=3),
        doc.rect("红色毛毡", 60, 140, 860, 4, fill=solid("#8e1d1d")),
    ]
    els.append(doc.group("键盘", keyboard(doc, 48, 108, 62, 146, 23.7, 176, {
        "white": "#f2ede1", "white_lip_top": "#dcd5c4", "white_lip_bottom": "#b4ab97",
        "black": "#1b1a19", "black_gloss": 0.10})))
    els.append(key_shadow(doc, 62, 146, 857))
    return W, H, els, (10, 40, 960, 312)


def durid_u2(doc):
    """Zodad U2 (the second Durid U skin): 73 keys in a slate-blue case with a
    brushed aluminium fascia and black cheeks."""
    W, H = 1220, 380
    els = [
        doc.rect("投影", 16, 346, 1188, 24, fill=radial((0, "#000000", 0.55), (1, "#000000", 0.0))),
        doc.rect("琴身", 10, 30, 1200, 326, fill=linear(90, (0, "#3b4d63"), (1, "#1d2836")), radius=10),
        doc.rect("琴身高光", 10, 30, 1200, 40, fill=linear(90, (0, "#ffffff", 0.22), (1, "#ffffff", 0.0)), radius=10),
        doc.rect("左侧端板", 10, 30, 34, 326, fill=linear(0, (0, "#101317"), (1, "#262c33")), radius=10),
        doc.rect("右侧端板", 1176, 30, 34, 326, fill=linear(0, (0, "#262c33"), (1, "#101317")), radius=10),
        doc.rect("铝面板", 52, 52, 1116, 76, fill=linear(90, (0, "#d9dde2"), (0.5, "#aab1b9"), (1, "#c4cad1")), radius=5),
    ]
    for i in range(9):
        y = 58 + i * 8
        els.append(doc.line("拉丝纹 %d" % i, 60, y, 1160, y, stroke("#ffffff", 0.6, 0.35)))
    els += [
        doc.text("型号文字", 74, 66, 380, 34, "ZODAD U2", 26, "#1f2a36", "Arimo", spacing=7, bold=True),
        doc.text("副标题文字", 76, 100, 380, 14, "SEVENTY-THREE  STAGE", 10, "#3c4a5a", "Arimo", spacing=3),
    ]
    for i, (label, value) in enumerate((("BASS", 0.5), ("TREBLE", 0.62), ("VIBRATO", 0.25), ("RATE", 0.4),
                                        ("VOLUME", 0.8))):
        cx = 760 + i * 84
        els.append(knob(doc, "旋钮 " + label, cx, 84, 17, value, ("#2d3a4a", "#0f151d"), "#5a7290", "#e8eef5"))
        els.append(doc.text("旋钮文字 " + label, cx - 40, 104, 80, 10, label, 7.5, "#2c3a4a", "Arimo", "center", 1))
    els += [
        doc.rect("键床", 50, 134, 1120, 214, fill=solid("#0a0d11"), radius=3),
        doc.rect("毛毡", 54, 134, 1112, 4, fill=solid("#7d2323")),
    ]
    els.append(doc.group("键盘", keyboard(doc, 40, 112, 56, 140, 25.6, 200, {
        "white": "#f5f3ee", "white_lip_top": "#dedbd2", "white_lip_bottom": "#aaa699",
        "black": "#17191c", "black_gloss": 0.12})))
    els.append(key_shadow(doc, 56, 140, 1110))
    return W, H, els, (10, 30, 1200, 336)


def rarod_i(doc):
    """Rarod I: a compact 49-key portable in a red lacquer case with a speaker grille
    above the keys and a chrome handle."""
    W, H = 800, 330
    els = [
        doc.rect("投影", 24, 300, 752, 22, fill=radial((0, "#000000", 0.55), (1, "#000000", 0.0))),
        doc.path("提手", [(False, [(300, 34, 300, 34, 300, 14), (500, 34, 500, 14, 500, 34)])],
                 stroke=stroke("#c9ced3", 7, cap="round")),
        doc.rect("琴身", 20, 30, 760, 280, fill=linear(90, (0, "#d8322c"), (0.55, "#b3211d"), (1, "#7d1512")), radius=22),
        doc.rect("琴身高光", 34, 36, 732, 36, fill=linear(90, (0, "#ffffff", 0.35), (1, "#ffffff", 0.0)), radius=16),
        doc.rect("喇叭网罩", 50, 58, 700, 66, fill=solid("#2a1716"), radius=10),
    ]
    # The grille: slots rather than holes keep the file small and the paint cheap.
    for row in range(6):
        y = 67 + row * 10
        els.append(doc.line("网孔 %d" % row, 68, y, 732, y, stroke("#000000", 4.2, 0.55, cap="round")))
    els += [
        doc.rect("铭牌", 330, 126, 140, 20, fill=linear(90, (0, "#f4f5f6"), (1, "#a9b0b7")), radius=4),
        doc.text("型号文字", 330, 128, 140, 16, "RAROD I", 13, "#7d1512", "Arimo", "center", 4, bold=True),
        knob(doc, "旋钮 VOLUME", 92, 136, 11, 0.65, ("#f0f0f0", "#9a9ea3"), "#5a1412", "#2a0a09"),
        knob(doc, "旋钮 TONE", 128, 136, 11, 0.4, ("#f0f0f0", "#9a9ea3"), "#5a1412", "#2a0a09"),
        doc.rect("键床", 46, 150, 708, 150, fill=solid("#180b0a"), radius=4),
    ]
    els.append(doc.group("键盘", keyboard(doc, 36, 84, 50, 154, 24.4, 140, {
        "white": "#fbfaf6", "white_lip_top": "#e5e1d8", "white_lip_bottom": "#b9b2a3",
        "black": "#1e1a19", "black_gloss": 0.14, "black_length": 0.6, "white_radius": 2.4})))
    els.append(key_shadow(doc, 50, 154, 703))
    return W, H, els, (20, 12, 760, 310)


def dizazir(doc):
    """Dizazir Oraz Idada: a slim pastel mint keyboard, 49 ivory keys with pink
    sharps, a demo button with its halo and a status lamp."""
    W, H = 1100, 200
    els = [
        doc.rect("投影", 20, 176, 1060, 18, fill=radial((0, "#000000", 0.5), (1, "#000000", 0.0))),
        doc.rect("琴身", 10, 20, 1080, 164, fill=linear(90, (0, "#bfeee0"), (0.6, "#93d9c4"), (1, "#5fb59c")), radius=28),
        doc.rect("琴身高光", 30, 24, 1040, 30, fill=linear(90, (0, "#ffffff", 0.6), (1, "#ffffff", 0.0)), radius=14),
        doc.rect("左侧面板", 26, 40, 176, 128, fill=linear(90, (0, "#f8fbf9"), (1, "#dcebe5")), radius=18,
                 stroke=stroke("#6fbfa7", 1.2, 0.6)),
        doc.text("型号文字", 40, 48, 150, 16, "DIZAZIR", 14, "#2f7f6b", "Arimo", "center", 5, bold=True),
        doc.text("副标题文字", 40, 66, 150, 10, "ORAZ IDADA", 9, "#4f9c87", "Arimo", "center", 4),
        # The halo, the button and its label light up together when the button is
        # hovered or pressed.
        # The glow parts (halo, button, label) light up together when the button is
        # hovered and darken while it is pressed; the button's group is its hit area.
        doc.circle("演示按钮光环", 92, 122, 30, fill=solid("#ff9fc4", 0.35), id="jv_30"),
        doc.group("演示按钮", [
            doc.circle("演示按钮底", 92, 122, 22, fill=solid("#f47aa8"), stroke=stroke("#c2497a", 1.5)),
            doc.path("演示按钮符号", [(True, [(86, 112), (101, 122), (86, 132)])], fill=solid("#ffffff")),
        ], id="jv_29"),
        doc.group("演示文字", [
            doc.rect("演示文字底", 128, 114, 62, 18, fill=solid("#2f7f6b"), radius=9),
            doc.text("演示文字字样", 128, 116, 62, 14, "DEMO", 10, "#ffffff", "Arimo", "center", 2, bold=True),
        ], id="jv_31"),
        doc.circle("指示灯座", 182, 56, 7, fill=solid("#234c40")),
        doc.circle("指示灯", 182, 56, 4.5, fill=solid("#3c6e4c"), id="jv_396"),
        doc.rect("键床", 212, 40, 866, 132, fill=solid("#1f3b33"), radius=10),
    ]
    els.append(doc.group("键盘", keyboard(doc, 36, 84, 218, 46, 29.5, 120, {
        "white_prefix": IVORY, "black_prefix": PINK,
        "white": "#fbf6ea", "white_lip_top": "#e8dfcb", "white_lip_bottom": "#bfb295",
        "black": "#f08cb3", "black_gloss": 0.22, "black_length": 0.6, "white_radius": 3, "black_radius": 3,
        "black_width": 0.6, "lip": 6})))
    els.append(key_shadow(doc, 218, 46, 855))
    return W, H, els, (10, 20, 1080, 172)


# ------------------------------------------------------------------------ main panel


def gem_mark(doc, name, cx, cy, size):
    """The opal: a faceted cabochon with a play of colour."""
    s = size
    outline = [(cx, cy - s), (cx + 0.87 * s, cy - 0.5 * s), (cx + 0.87 * s, cy + 0.5 * s), (cx, cy + s),
               (cx - 0.87 * s, cy + 0.5 * s), (cx - 0.87 * s, cy - 0.5 * s)]
    return doc.group(name, [
        doc.path(name + " 外形", [(True, outline)],
                 fill=linear(45, (0, "#9fe3ff"), (0.35, "#e7c8ff"), (0.65, "#ffd9b0"), (1, "#7fe0c4"))),
        doc.path(name + " 刻面", [(True, [(cx, cy - s), (cx + 0.87 * s, cy - 0.5 * s), (cx, cy)]),
                                 (True, [(cx - 0.87 * s, cy + 0.5 * s), (cx, cy + s), (cx, cy)])],
                 fill=solid("#ffffff", 0.35)),
        doc.path(name + " 描边", [(True, outline)], stroke=stroke("#ffffff", 1, 0.6, join="miter")),
    ])


def main_panel(doc):
    els = []
    # A gradient or a translucent fill costs a blend per pixel, and at 2000 x 1320 the
    # stage alone is over a million pixels. So the backdrop is solid and the spotlight
    # behind the instrument is a stack of opaque ellipses, each a shade lighter, which
    # the renderer fills without blending.
    bg = [doc.rect("背景底色", 0, 58, 1000, 372, fill=solid("#232830"))]
    base, centre, steps = (0x23, 0x28, 0x30), (0x31, 0x36, 0x42), 9
    for i in range(steps):
        t = (i + 1) / steps
        colour = "#%02x%02x%02x" % tuple(round(b + (c - b) * t) for b, c in zip(base, centre))
        w, h = 960 - i * 92, 372 - i * 34
        bg.append(doc.ellipse("舞台光 %d" % i, 500 - w / 2, 244 - h / 2, w, h, fill=solid(colour)))
    bg += [
        doc.line("舞台细线", 120, 414, 880, 414, stroke("#ffffff", 0.6, 0.06)),
    ]
    els.append(doc.group("主背景", bg))

    els.append(doc.group("底部参数栏", [
        doc.rect("参数栏底色", 0, 430, 1000, 230, fill=solid("#1b1f25")),
        doc.line("参数栏分界", 0, 430.5, 1000, 430.5, stroke("#3b4149", 1)),
    ]))

    els.append(doc.rect("矩形", 400, 87.1, 200, 45, radius=10,
                        fill=linear(90, (0, "#161a20", 0.92), (1, "#0e1115", 0.92)),
                        stroke=stroke("#e3e0d8", 1, 0.18)))
    els.append(doc.text("文字", 400, 97.6, 200, 24, "Durid U", 19, "#f3f1ec", None, "center", 0.6))
    els.append(doc.path("琴型切换按钮（右）", [(False, [(615, 101.6), (624, 109.6), (615, 117.6)])],
                        stroke=stroke("#f3f1ec", 2.4, 0.85, join="round", cap="round")))

    els.append(doc.element("slider", "滑杆", 355, 345.1, 290, 24,
                           control={"minimum": 0, "maximum": 1, "defaultValue": 0.5, "orientation": "horizontal",
                                    "thumbSize": 16, "trackThickness": 4, "trackColor": "#3b4149",
                                    "accentColor": "#e34a46", "indicatorColor": "#f3f1ec"},
                           stroke=stroke("#e34a46", 2)))
    els.append(doc.text("近文字", 290, 348.1, 58, 14, "Close", 11.5, "#aeb5bd", "Arimo", "right"))
    els.append(doc.text("远文字", 652, 348.1, 58, 14, "Far", 11.5, "#aeb5bd", "Arimo"))
    els.append(doc.text("距离文字", 395, 380, 100, 14, "Distance", 12, "#aeb5bd", "Arimo", "right", 1))
    els.append(doc.text("距离文字 副本", 505, 380, 100, 14, "0.50", 12, "#f3f1ec", "Arimo"))

    els.append(doc.group("顶栏", [
        doc.rect("顶栏底色", 0, 0, 1000, 58, fill=linear(90, (0, "#101317"), (1, "#191d23"))),
        doc.line("顶栏分界", 0, 57.5, 1000, 57.5, stroke("#e34a46", 1, 0.55)),
    ]))
    els.append(doc.rect("底栏", 0, 652, 1000, 8, fill=linear(90, (0, "#101317"), (1, "#0b0d10"))))
    els.append(doc.rect("logo点击判定框", 0, 0, 259, 58, fill=solid("#ffffff", 0.06), hidden=True))
    els.append(doc.group("logo", [
        gem_mark(doc, "logo 宝石", 34, 29, 14),
        doc.text("logo 文字", 58, 12, 200, 22, "OPAL KEYS", 17, "#f3f1ec", "Arimo", spacing=3.5, bold=True),
        doc.text("logo 副文字", 59, 34, 200, 12, "VELORAN  ·  ZEPHRA TONECRAFT", 8, "#aeb5bd", "Arimo", spacing=1.2),
    ]))
    els.append(doc.group("预设边框", [
        doc.rect("预设边框底", 392.5, 8, 215, 42, radius=8, fill=linear(90, (0, "#232830"), (1, "#1a1e24")),
                 stroke=stroke("#3b4149", 1)),
        doc.path("预设下拉符号", [(False, [(585, 26), (590, 31), (595, 26)])],
                 stroke=stroke("#aeb5bd", 1.6, join="round", cap="round")),
    ], box=(382.5, 0, 235, 58)))
    els.append(doc.text("预设文字", 392.5, 11, 215, 10, "Presets", 8.5, "#e34a46", "Arimo", "center", 1.5))
    els.append(doc.text("预设名称文字", 392.5, 23.5, 215, 18, "Classic Durid U", 14, "#f3f1ec", None, "center"))
    els.append(doc.rect("叉号点击判定框", 934, 0, 66, 58, fill=solid("#ffffff", 0.07), hidden=True))
    els.append(doc.path("返回叉号", [(False, [(958, 20), (976, 38)]), (False, [(976, 20), (958, 38)])],
                        stroke=stroke("#f3f1ec", 2.2, cap="round"), hidden=True))
    els.append(doc.group("关于界面背景", [
        doc.rect("关于底色", 0, 58, 1000, 602, fill=linear(90, (0, "#1f232a"), (1, "#14171b"))),
        doc.ellipse("关于光晕", 100, 40, 800, 360, fill=radial((0, "#4a5262", 0.35), (1, "#2c313a", 0.0))),
        doc.line("关于分界", 60, 600, 940, 600, stroke("#3b4149", 1)),
    ], hidden=True))
    return els


# ----------------------------------------------------------------------------- logos


def zephra_logo(doc):
    """ZEPHRA Tonecraft: a Z in a ring, and the word mark."""
    els = [
        doc.circle("圆环", 50, 50, 40, stroke=stroke("#e34a46", 5)),
        doc.path("Z 标记", [(True, [(30, 32), (70, 32), (70, 40), (43, 62), (70, 62), (70, 70), (30, 70), (30, 62),
                                    (57, 40), (30, 40)])], fill=solid("#f3f1ec")),
        doc.text("品牌文字", 104, 16, 260, 44, "ZEPHRA", 42, "#f3f1ec", "Arimo", spacing=10, bold=True),
        doc.text("副文字", 106, 66, 260, 18, "T O N E C R A F T", 14, "#aeb5bd", "Noto Sans Light", spacing=2),
    ]
    return 380, 100, els, (6, 6, 360, 88)


def veloran_labs_logo(doc):
    """Veloran Labs: an opal over a sound wave, and the word mark."""
    wave = []
    for i in range(9):
        x = 14 + i * 9
        h = [4, 8, 14, 20, 24, 20, 14, 8, 4][i]
        wave.append((x, 80 - h / 2 if i % 2 == 0 else 80 + h / 2))
    els = [
        gem_mark(doc, "宝石", 50, 32, 22),
        doc.path("声波", [(False, wave)], stroke=stroke("#7fe0c4", 2.4, join="round", cap="round")),
        doc.text("品牌文字", 104, 18, 280, 40, "VELORAN", 36, "#f3f1ec", "Noto Sans Light", spacing=9),
        doc.text("副文字", 106, 62, 280, 18, "L A B S", 15, "#7fe0c4", "Arimo", spacing=4, bold=True),
    ]
    return 400, 100, els, (6, 6, 372, 88)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(REPO, "resources"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    doc = Doc("Veloran Opal Keys front panel", 1000, 660, "p")
    sizes = {"VeloranOpalKeysUI.lyrui": doc.write(args.out, "VeloranOpalKeysUI.lyrui", main_panel(doc),
                                                  (0, 0, 1000, 660))}

    for file_name, title, builder, prefix in (
            ("DuridU1.lyrui", "Durid U1", durid_u1, "d"),
            ("DuridU2.lyrui", "Zodad U2", durid_u2, "z"),
            ("RarodI.lyrui", "Rarod I", rarod_i, "r"),
            ("DizazirOrazIdada.lyrui", "Dizazir Oraz Idada", dizazir, "k"),
            ("ZephraLogo.lyrui", "ZEPHRA Tonecraft", zephra_logo, "m"),
            ("VeloranLabsLogo.lyrui", "Veloran Labs", veloran_labs_logo, "s")):
        doc = Doc(title, 0, 0, prefix)
        width, height, elements, art = builder(doc)
        doc.width, doc.height = width, height
        sizes[file_name] = doc.write(args.out, file_name, elements, art)

    for file_name, size in sizes.items():
        print("%-26s %7d bytes" % (file_name, size))


if __name__ == "__main__":
    main()
