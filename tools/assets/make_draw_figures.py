#!/usr/bin/env python3
# Writes the tracing game's figures from one geometry: each table's path file, its numbers scene
# file and the recipe of its step and guide pictures, so the ink, the art and the path agree.
#
# The figure of a table joins the last digits of table × 0, × 1, … × 10 on a ring of the
# digits 0 to 9 (0 at the top, clockwise): table 3 draws a ten-pointed star, table 2 a
# pentagon twice round. Table 5 only goes 0, 5, 0, 5, so it is drawn as arcs round the oval
# the tracing uses for curved segments. Run it again after changing anything here:
#   python3 tools/assets/make_draw_figures.py
import json
import math
import os

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RING_CENTRE_Y = 28.5  # the arcs' oval is centred here, so the ring is too
RING_RADIUS = 223.3   # the oval's half height: x is 0 at y ≈ 251.8 and y ≈ −194.8
ARC_FACTOR = 0.0023235787
SEGMENTS = 10
STEP_WIDTH = 30
PALETTE = ["#ff5a5f", "#ffb400", "#00a699", "#3d9bff", "#8e5cff",
           "#ff7ab6", "#43c463", "#ff8a3d", "#e63946", "#1d8fe1"]
DOT_GAP = 18.0
DRUM_SIZE = 540       # the drum picture, and so the three render textures, in points
LABEL_RADIUS = 186.0  # the digits sit inside the ring, clear of the strokes


def digit_point(d):
    angle = math.radians(90.0 - 36.0 * d)
    return (round(RING_RADIUS * math.cos(angle), 1),
            round(RING_CENTRE_Y + RING_RADIUS * math.sin(angle), 1))


def arc_points(a_y, b_y, index, count=40):
    # The tracing's own formula, odd segments on the right.
    k = -ARC_FACTOR if index % 2 else ARC_FACTOR
    pts = []
    for j in range(count + 1):
        t = a_y + (b_y - a_y) * j / count
        pts.append((k * (t * t - 57.0 * t - 49062.25), t))
    return pts


def along(points, gap):
    # Points every `gap` along a polyline, from its start, without its end.
    out = [points[0]]
    carry = 0.0
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        length = math.hypot(bx - ax, by - ay)
        pos = gap - carry
        while pos < length:
            out.append((ax + (bx - ax) * pos / length, ay + (by - ay) * pos / length))
            pos += gap
        carry = length - (pos - gap)
    return out


class Picture:
    # Shapes in drum coordinates (origin at the centre, y up) drawn into the smallest picture
    # that holds them; the sprite goes at the picture's centre.
    def __init__(self, name):
        self.name = name
        self.shapes = []
        self.box = [1e9, 1e9, -1e9, -1e9]

    def reach(self, x, y, r):
        b = self.box
        b[0], b[1] = min(b[0], x - r), min(b[1], y - r)
        b[2], b[3] = max(b[2], x + r), max(b[3], y + r)

    def line(self, points, width, color):
        for x, y in points:
            self.reach(x, y, width / 2 + 2)
        self.shapes.append(("line", points, width, color))

    def circle(self, x, y, r, color):
        self.reach(x, y, r + 2)
        self.shapes.append(("circle", (x, y), r, color))

    def ring(self, x, y, r, width, color):
        self.reach(x, y, r + 2)
        self.shapes.append(("ring", (x, y), r, width, color))

    def layout(self):
        left, bottom = math.floor(self.box[0]), math.floor(self.box[1])
        w, h = math.ceil(self.box[2]) - left, math.ceil(self.box[3]) - bottom
        top = bottom + h

        def px(p):
            return [round(p[0] - left, 2), round(top - p[1], 2)]

        layers = []
        for s in self.shapes:
            if s[0] == "line":
                layers.append({"shape": "line", "points": [px(p) for p in s[1]],
                               "width": s[2], "color": s[3]})
            elif s[0] == "circle":
                layers.append({"shape": "circle", "at": px(s[1]), "r": s[2], "color": s[3]})
            else:
                layers.append({"shape": "ring", "at": px(s[1]), "r": s[2], "width": s[3],
                               "color": s[4]})
        entry = {"name": self.name, "size": [w, h], "layers": layers}
        return entry, (left + w / 2.0, bottom + h / 2.0)


def figure(table):
    digits = [table * k % 10 for k in range(SEGMENTS + 1)]
    curve = table == 5
    anchors = [digit_point(d) for d in digits]
    if curve:
        anchors = [(0.0, 251.8 if d == 0 else -194.8) for d in digits]
    paths = []
    for i in range(1, len(anchors)):
        a, b = anchors[i - 1], anchors[i]
        paths.append(arc_points(a[1], b[1], i) if curve else [a, b])
    # Distinct lines: the figure repeats once the digits come back to 0.
    line_types = digits[1:].index(0) + 1 if 0 in digits[1:] else SEGMENTS
    return {"curve": curve, "anchors": anchors, "paths": paths, "line_types": line_types}


def drum():
    # The drum's face with the ring of digits every figure is drawn on; the path coordinates'
    # origin is the picture's centre.
    half = DRUM_SIZE / 2
    cy = half - RING_CENTRE_Y
    layers = [
        {"shape": "circle", "at": [half, half], "r": half - 1, "color": "#e63946"},
        {"shape": "ring", "at": [half, half], "r": half - 1, "width": 5, "color": "#ffffff"},
        {"shape": "circle", "at": [half, half], "r": half - 16, "color": "#fff4d6"},
        {"shape": "ring", "at": [half, half], "r": half - 16, "width": 4, "color": "#ffb400"},
        {"shape": "ring", "at": [half, cy], "r": RING_RADIUS + 2, "width": 4, "color": "#f3ddb0"},
    ]
    for d in range(10):
        angle = math.radians(90.0 - 36.0 * d)
        x, y = math.cos(angle), math.sin(angle)
        layers.append({"shape": "circle", "at": [round(half + RING_RADIUS * x, 1),
                                                 round(cy - RING_RADIUS * y, 1)],
                       "r": 9, "color": "#1d3557"})
        layers.append({"shape": "text", "text": str(d), "size": 30, "color": "#1d3557",
                       "at": [round(half + LABEL_RADIUS * x, 1), round(cy - LABEL_RADIUS * y, 1)]})
    return {"name": "game/game_02_draw/img/drum.png", "size": [DRUM_SIZE, DRUM_SIZE],
            "layers": layers}


def write_json(path, value, listed):
    # One element of the `listed` array per line, so a diff shows which one changed.
    items = value[listed[0]] if len(listed) == 1 else value[listed[0]][listed[1]]
    marker = "\"@items@\""
    if len(listed) == 1:
        value[listed[0]] = "@items@"
    else:
        value[listed[0]][listed[1]] = "@items@"
    text = json.dumps(value, ensure_ascii=False)
    body = ",\n  ".join(json.dumps(i, ensure_ascii=False) for i in items)
    text = text.replace(marker, "[\n  " + body + "\n]")
    with open(os.path.join(ROOT, path), "w", encoding="utf-8") as f:
        f.write(text + "\n")


def main():
    pictures = []
    for table in range(2, 10):
        fig = figure(table)
        n = fig["line_types"]
        write_json("resources/config/draw_%d.txt" % table, {
            "draw_mode": 1 if fig["curve"] else 0,
            "position": [{"x": x, "y": y} for x, y in fig["anchors"]],
            "line_type_num": n, "pattern_num": n, "guide_num": 3}, ["position"])
        nodes = []
        for s in range(1, n + 1):
            path = fig["paths"][s - 1]
            folder = "game/game_02_draw/img/numbers_%d/" % table
            step = Picture(folder + "step%d.png" % s)
            step.line(path, STEP_WIDTH + 8, "#ffffff")
            step.line(path, STEP_WIDTH, PALETTE[(s - 1 + table) % len(PALETTE)])
            dots = Picture(folder + "guide%d_1.png" % s)
            for x, y in along(path, DOT_GAP)[1:]:
                dots.circle(x, y, 6, "#1d3557")
                dots.circle(x, y, 4, "#ffffff")
            start = Picture(folder + "guide%d_2.png" % s)
            sx, sy = path[0]
            start.circle(sx, sy, 24, "#43c463")
            start.ring(sx, sy, 24, 4, "#ffffff")
            start.circle(sx, sy, 8, "#ffffff")
            end = Picture(folder + "guide%d_3.png" % s)
            (ax, ay), (bx, by) = path[-2], path[-1]
            length = math.hypot(bx - ax, by - ay)
            dx, dy = (bx - ax) / length, (by - ay) / length
            tip = (bx - dx * 4, by - dy * 4)
            arms = [(tip[0] - dx * 26 + dy * 18, tip[1] - dy * 26 - dx * 18), tip,
                    (tip[0] - dx * 26 - dy * 18, tip[1] - dy * 26 + dx * 18)]
            end.line(arms, 14, "#1d3557")
            end.line(arms, 8, "#ffd60a")
            for tag, pic in (("step%d" % s, step), ("guide%d_1" % s, dots),
                             ("guide%d_2" % s, start), ("guide%d_3" % s, end)):
                entry, centre = pic.layout()
                pictures.append(entry)
                nodes.append({"class": "Sprite", "id": tag, "file": pic.name,
                              "position": [round(centre[0], 2), round(centre[1], 2)],
                              "visible": False, "extTags": tag})
        write_json("resources/game/game_02_draw/game_02_numbers_%d.ccbi" % table, {
            "version": 1,
            "root": {"class": "Node", "id": "numbers", "children": nodes}}, ["root", "children"])
    pictures.append(drum())
    write_json("tools/assets/recipes/game_draw_figures.json", {
        "kind": "pictures",
        "about": "The tracing game's step pictures (the coloured line a stroke reveals) and "
                 "guides (dots, start disc, end arrow) of every table; written by "
                 "tools/assets/make_draw_figures.py with the path files and numbers files.",
        "scales": [{"folder": "", "factor": 1}, {"folder": "res-ipadhd", "factor": 2}],
        "pictures": pictures}, ["pictures"])


if __name__ == "__main__":
    main()
