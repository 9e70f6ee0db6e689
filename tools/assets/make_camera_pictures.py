#!/usr/bin/env python3
# Writes the camera's picture recipes: the twelve photo frames (full size and thumbnail, the
# four with words once per display-language folder), the album and capture screens' pictures
# and the share bar's faces by device language. Run it again after changing anything here:
#   python3 tools/assets/make_camera_pictures.py
import json
import math
import os

R = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recipes") + os.sep

def fill(c): return {"shape": "fill", "color": c}
def box(x, y, w, h, c, r=0): return {"shape": "box", "at": [x, y], "size": [w, h], "radius": r, "color": c}
def circle(x, y, r, c): return {"shape": "circle", "at": [x, y], "r": r, "color": c}
def ring(x, y, r, w, c): return {"shape": "ring", "at": [x, y], "r": r, "width": w, "color": c}
def star(x, y, r, c, inner=None, points=5): return {"shape": "star", "at": [x, y], "r": r, "inner": inner if inner else r * 0.45, "points": points, "color": c}
def text(t, x, y, size, c, outline=0, oc="#1d3557"):
    d = {"shape": "text", "text": t, "at": [x, y], "size": size, "color": c}
    if outline: d["outline"] = outline; d["outlineColor"] = oc
    return d

def r1(v): return round(v, 2)

WORDS = {
    3: {"": "Smile!", "ko": "김치!", "zh": "笑一笑!", "ja": "にっこり!"},
    6: {"": "Hello!", "ko": "안녕!", "zh": "你好!", "ja": "こんにちは!"},
    9: {"": "Great job!", "ko": "참 잘했어요!", "zh": "真棒!", "ja": "よくできました!"},
    12: {"": "Let's count!", "ko": "같이 세어 봐요!", "zh": "一起数数!", "ja": "かぞえよう!"},
}
COLORS = ["#ffb400", "#3d9bff", "#ff6fa8", "#a0673c", "#43c463", "#ff8a3d",
          "#9b5de5", "#ff5a5f", "#e63946", "#1f7ae0", "#7bd389", "#2ec4b6"]
BRIGHT = ["#ff5a5f", "#ffb400", "#43c463", "#3d9bff", "#9b5de5", "#ff6fa8"]

def frame(n, lang, S):
    k = S / 640.0
    band = 64 * k
    c = COLORS[n - 1]
    L = []
    # the border: four bands around a transparent window
    L += [box(0, 0, S, band, c), box(0, S - band, S, band, c),
          box(0, band, band, S - 2 * band, c), box(S - band, band, band, S - 2 * band, c)]
    # an inner white line that sets the window off
    L += [box(band - 6 * k, band - 6 * k, S - 2 * band + 12 * k, 6 * k, "#ffffff"),
          box(band - 6 * k, S - band, S - 2 * band + 12 * k, 6 * k, "#ffffff"),
          box(band - 6 * k, band, 6 * k, S - 2 * band, "#ffffff"),
          box(S - band, band, 6 * k, S - 2 * band, "#ffffff")]
    deco = []
    edge = [(band / 2 + i * (S - band) / 6, band / 2) for i in range(7)] + \
           [(band / 2 + i * (S - band) / 6, S - band / 2) for i in range(7)] + \
           [(band / 2, band / 2 + i * (S - band) / 6) for i in range(1, 6)] + \
           [(S - band / 2, band / 2 + i * (S - band) / 6) for i in range(1, 6)]
    if n == 1:  # stars
        for i, (x, y) in enumerate(edge):
            deco.append(star(x, y, 26 * k, "#ffffff" if i % 2 else "#fff3b0"))
    elif n == 2:  # balloons
        for i, (x, y) in enumerate(edge[:14]):
            col = BRIGHT[i % 6]
            deco += [box(x - 1.5 * k, y + 14 * k, 3 * k, 22 * k, "#ffffff"), circle(x, y - 4 * k, 24 * k, col),
                     circle(x - 8 * k, y - 12 * k, 6 * k, "#ffffff90")]
        for x, y in edge[14:]:
            deco.append(star(x, y, 16 * k, "#ffffff"))
    elif n in (3, 6, 9, 12):  # words, and numbers or stars around them
        for i, (x, y) in enumerate(edge[:7]):
            deco.append(star(x, y, 24 * k, "#ffffff"))
        for i, (x, y) in enumerate(edge[14:]):
            deco.append(text(str(n * (i % 5 + 1) if n == 12 else i % 9 + 1), x, y, 30 * k, BRIGHT[i % 6], max(1, round(2 * k)), "#ffffff"))
        deco.append(box(S * 0.18, S - band - 30 * k, S * 0.64, band + 40 * k, "#ffffff", 30 * k))
        word = WORDS[n][lang]
        size = 46 * k if len(word) < 9 else 36 * k
        deco.append(text(word, S / 2, S - band / 2 - 6 * k, size, c, max(1, round(3 * k)), "#ffffff"))
        if n == 12:
            deco.append(text("2×3=6", S / 2, band / 2, 40 * k, "#ffffff", max(1, round(2 * k))))
    elif n in (4, 7):  # bears and cats in the corners
        ear = "#7a4a26" if n == 4 else "#6b3fa0"
        face = "#d9a066" if n == 4 else "#f3d9ff"
        for (x, y) in [(band, band), (S - band, band), (band, S - band), (S - band, S - band)]:
            r = 58 * k
            if n == 4:
                deco += [circle(x - r * 0.7, y - r * 0.7, r * 0.4, ear), circle(x + r * 0.7, y - r * 0.7, r * 0.4, ear)]
            else:
                deco += [star(x - r * 0.6, y - r * 0.75, r * 0.45, ear, r * 0.2, 3), star(x + r * 0.6, y - r * 0.75, r * 0.45, ear, r * 0.2, 3)]
            deco += [circle(x, y, r, face), circle(x - r * 0.35, y - r * 0.15, r * 0.12, "#1d3557"),
                     circle(x + r * 0.35, y - r * 0.15, r * 0.12, "#1d3557"), circle(x, y + r * 0.2, r * 0.16, ear),
                     circle(x - r * 0.55, y + r * 0.3, r * 0.13, "#ff9eb5"), circle(x + r * 0.55, y + r * 0.3, r * 0.13, "#ff9eb5")]
        for x, y in edge[1:6] + edge[8:13]:
            deco.append(circle(x, y, 10 * k, "#ffffff"))
    elif n == 5:  # numbers
        for i, (x, y) in enumerate(edge):
            deco.append(text(str(i % 9 + 1), x, y, 40 * k, BRIGHT[i % 6], max(1, round(3 * k)), "#ffffff"))
    elif n == 8:  # rainbow
        for j, col in enumerate(BRIGHT):
            w = band / 6
            deco += [box(j * w, j * w, S - 2 * j * w, w, col), box(j * w, S - (j + 1) * w, S - 2 * j * w, w, col),
                     box(j * w, j * w, w, S - 2 * j * w, col), box(S - (j + 1) * w, j * w, w, S - 2 * j * w, col)]
        for x, y in [(band, band), (S - band, band), (band, S - band), (S - band, S - band)]:
            deco.append(star(x, y, 40 * k, "#ffe14d"))
    elif n == 10:  # fish and bubbles
        for i, (x, y) in enumerate(edge):
            if i % 3 == 0:
                deco += [circle(x, y, 18 * k, "#ff9f1c"), star(x + 22 * k, y, 12 * k, "#ff9f1c", 5 * k, 3), circle(x - 7 * k, y - 4 * k, 4 * k, "#1d3557")]
            else:
                deco.append(ring(x, y, 12 * k, 3 * k, "#ffffff"))
    elif n == 11:  # flowers
        for i, (x, y) in enumerate(edge):
            petal = BRIGHT[i % 6]
            for a in range(5):
                ang = a * 2 * math.pi / 5
                deco.append(circle(x + 13 * k * math.cos(ang), y + 13 * k * math.sin(ang), 10 * k, petal))
            deco.append(circle(x, y, 9 * k, "#ffe14d"))
    def rnd(v):
        if isinstance(v, float): return round(v, 2)
        if isinstance(v, list): return [rnd(x) for x in v]
        if isinstance(v, dict): return {a: rnd(b) for a, b in v.items()}
        return v
    return [rnd(l) for l in L + deco if l]

pics = []
for n in range(1, 13):
    for kind, S in [("original", 640), ("thumb", 160)]:
        if n in WORDS:
            for lang in ["", "ko", "zh", "ja"]:
                sub = lang + "/" if lang else ""
                pics.append({"name": "camera/img_frame/%s/%s%02d.png" % (kind, sub, n), "size": [S, S], "layers": frame(n, lang, S)})
        else:
            pics.append({"name": "camera/img_frame/%s/%02d.png" % (kind, n), "size": [S, S], "layers": frame(n, "", S)})
            pics.append({"name": "camera/img_frame/%s/{n}/%02d.png" % (kind, n), "each": ["ko", "zh", "ja"], "size": [S, S], "layers": frame(n, "", S)})
def dump(doc, path):
    lines = ["{"]
    keys = [k for k in doc if k != "pictures"]
    for k in keys:
        lines.append(" %s: %s," % (json.dumps(k), json.dumps(doc[k], ensure_ascii=False)))
    lines.append(' "pictures": [')
    lines.append(",\n".join("  " + json.dumps(p, ensure_ascii=False) for p in doc["pictures"]))
    lines.append(" ]")
    lines.append("}")
    open(path, "w").write("\n".join(lines) + "\n")
dump({"kind": "pictures",
      "about": "The twelve photo frames, full size for the capture and small for the album, in the undivided folder and in the ko, zh and ja folders of the display language; frames 3, 6, 9 and 12 carry words, the others are drawn alike in every folder. The window in the middle is transparent.",
      "scales": [{"folder": "", "factor": 1}], "pictures": pics}, R + "camera_frames.json")

# ---- the camera screens' pictures
ui = []
def pic(name, w, h, layers): ui.append({"name": name, "size": [w, h], "layers": layers})
pic("camera/img_ui/camera_album_bg_color.png", 16, 16, [fill("#fff4d6")])
title = [box(10, 10, 500, 90, "#ffffff", 45)]
title += [box(190, 30, 140, 60, "#3d9bff", 12), box(225, 20, 50, 16, "#3d9bff", 6), circle(260, 60, 22, "#ffffff"), circle(260, 60, 14, "#1d3557"), circle(310, 42, 6, "#ffe14d")]
title += [star(80, 55, 30, "#ffb400"), star(140, 55, 20, "#ff5a5f"), star(380, 55, 20, "#43c463"), star(440, 55, 30, "#9b5de5")]
pic("camera/img_ui/camera_album_title.png", 520, 110, title)
for suffix, col in [("", "#43c463"), ("_down", "#2e8b47")]:
    pic("camera/img_ui/camera_btn_home%s.png" % suffix, 100, 100,
        [circle(50, 50, 46, col), ring(50, 50, 46, 4, "#ffffff"), star(50, 40, 28, "#ffffff", 14, 3), box(32, 50, 36, 26, "#ffffff", 3), box(45, 58, 10, 16, col)])
pic("camera/img_ui/camera_album_panel_9.png", 60, 60, [box(0, 0, 60, 60, "#ffd27a", 24), box(6, 6, 48, 48, "#ffe7b3", 18)])
pic("camera/img_ui/camera_album_panel_base.png", 217, 217, [box(4, 6, 211, 211, "#00000030", 22), box(0, 0, 211, 211, "#ffffff", 22)])
bar = [fill("#ffb3c7")]
for i in range(13):
    bar.append(star(30, 15 + i * 30, 9, "#ffffff" if i % 2 else "#fff3b0"))
pic("camera/img_ui/camera_capture_bg_left.png", 60, 390, bar)
bar = [fill("#b3dcff")]
for i in range(13):
    bar.append(circle(30, 15 + i * 30, 8, "#ffffff" if i % 2 else "#e0f4ff"))
pic("camera/img_ui/camera_capture_bg_right.png", 60, 390, bar)

def button(name, col, inner):
    for suffix, shade in [("", 0), ("_down", 1)]:
        layers = [circle(55, 55, 52, col), ring(55, 55, 52, 5, "#ffffff")] + inner
        if shade: layers.append(circle(55, 55, 52, "#00000040"))
        pic(name + suffix + ".png", 110, 110, layers)

button("camera/img_ui/camera_btn_close", "#ff5a5f", [text("×", 55, 53, 80, "#ffffff")])
button("camera/img_ui/camera_btn_capture", "#ffffff", [ring(55, 55, 40, 8, "#ff5a5f"), circle(55, 55, 28, "#ffb400")])
button("camera/img_ui/camera_btn_change_face", "#3d9bff", [box(25, 38, 60, 40, "#ffffff", 8), circle(55, 58, 13, "#3d9bff"), text("↔", 55, 22, 26, "#ffffff")])
SHARE = {"etc": ("#43c463", "+"), "facebook": ("#1877f2", "f"), "twitter": ("#1da1f2", "t"),
         "instagram": ("#c13584", None), "kakaostory": ("#ffcd00", "K"), "googleplus": ("#db4437", "G+"),
         "weibo": ("#e6162d", "W")}
def share_button(name, target):
    col, glyph = SHARE[target]
    inner = [box(30, 30, 50, 50, "#ffffff", 14), box(37, 37, 36, 36, col, 10), ring(55, 55, 11, 4, "#ffffff"), circle(66, 44, 3, "#ffffff")] if glyph is None \
        else [text(glyph, 55, 52, 56 if len(glyph) == 1 else 44, "#ffffff" if target != "kakaostory" else "#3c1e1e")]
    button(name, col, inner)
for target in SHARE:
    share_button("camera/img_ui/camera_btn_share_" + target, target)
# the normal bar's language-dependent faces, undivided: what English and every other language get
for face, target in [("2", "facebook"), ("3", "instagram"), ("4_aos", "googleplus"), ("4_ios", "twitter")]:
    share_button("camera/img_ui/camera_btn_share_" + face, target)
dump({"kind": "pictures",
           "about": "The camera screens: the album's background, title, home button, panel frame and card; the capture screen's side bars and the capture and share bars' buttons (share targets as simple coloured marks).",
           "scales": [{"folder": "", "factor": 1}, {"folder": "res-ipadhd", "factor": 2}], "pictures": ui}, R + "camera_ui.json")

ui = []
for lang, faces in [("ko", [("2", "kakaostory"), ("3", "facebook"), ("4_aos", "googleplus"), ("4_ios", "instagram")]),
                    ("zh", [("2", "weibo"), ("3", "facebook"), ("4_aos", "instagram"), ("4_ios", "instagram")])]:
    for face, target in faces:
        share_button("res-%s/camera/img_ui/camera_btn_share_%s" % (lang, face), target)
dump({"kind": "pictures",
           "about": "The share bar's faces that follow the device language, as its targets do: Korean offers KakaoStory, Chinese Weibo, and both Facebook third.",
           "scales": [{"folder": "", "factor": 1}], "pictures": ui}, R + "camera_share_faces.json")
