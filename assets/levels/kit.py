"""Building blocks of the adventure levels: ground, platforms, the screen's controls and
counters, the hero, creatures, hazards, items. Each returns scene objects as dicts;
make_levels.py puts them together into the scene files."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from jsonfmt import dumps  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ITEMS = "Adventure/Items/"
ISPR = "sprites/items/"
ASPR = "sprites/adventure/"


def write_scene(name, objects):
    with open(os.path.join(ROOT, "scenes", name + ".json"), "w") as f:
        f.write(dumps({"objects": objects}) + "\n")


class Ids:
    """Unique ids for a scene file."""

    def __init__(self):
        self.n = {}

    def __call__(self, base):
        k = self.n.get(base, 0) + 1
        self.n[base] = k
        return base if k == 1 else f"{base}{k}"


def obj(name, pos=None, comps=None, children=None, id=None, tag=None, active=None, scale=None, rotation=None,
        template=None):
    o = {}
    if id:
        o["id"] = id
    if template:
        o["template"] = template
    o["name"] = name
    if tag:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    if pos is not None:
        o["position"] = list(pos)
    if rotation is not None:
        o["rotation"] = rotation
    if scale is not None:
        o["scale"] = list(scale)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def sprite(image, w, h, order=0, **extra):
    d = {"type": "SpriteDrawer", "image": image, "size": [w, h], "order": order}
    d.update(extra)
    return d


def box(w, h, trigger=False, **extra):
    d = {"type": "BoxCollider2D", "size": [w, h]}
    if trigger:
        d["isTrigger"] = True
    d.update(extra)
    return d


# ---- the land ----
# The colours of the land; a level sets its own before it builds.
PALETTE = {"dirt": "#7a5230", "grass": "#4caf50", "slab": "#8d6e63", "edge": "#66bb6a", "wall": "#5d4037"}


def ground(name, x0, x1, top, depth=8):
    """A block of solid ground whose walkable top is at y = top."""
    dirt, grass = PALETTE["dirt"], PALETTE["grass"]
    w = x1 - x0
    return obj(name, ((x0 + x1) / 2, top - depth / 2), [
        sprite("", w, depth, -5, tint=dirt),
        box(w, depth, friction=0.4)], [
        obj("Grass", (0, depth / 2 - 0.15), [sprite("", w, 0.3, -4, tint=grass)])])


def wall(name, x, y0, y1, width=2):
    color = PALETTE["wall"]
    return obj(name, (x, (y0 + y1) / 2), [sprite("", width, y1 - y0, -5, tint=color), box(width, y1 - y0)])


def platform(name, x, top, w):
    """A thin floating platform with its top at y = top."""
    color, edge = PALETTE["slab"], PALETTE["edge"]
    return obj(name, (x, top - 0.25), [sprite("", w, 0.5, -3, tint=color), box(w, 0.5, friction=0.4)], [
        obj("Edge", (0, 0.2), [sprite("", w, 0.12, -2, tint=edge)])])


def stairs(prefix, x0, top0, dx, dy, n, w=2.2):
    return [platform(f"{prefix} {i + 1}", x0 + dx * i, top0 + dy * i, w) for i in range(n)]


def deco(name, image, x, y, w, h, order=-8, tint=None):
    d = sprite(image, w, h, order)
    if tint:
        d["tint"] = tint
    return obj(name, (x, y), [d])


def sign(name, x, y, text, w=3.2, h=1.0):
    """A world-space notice: a board on a post with a short text."""
    return obj(name, (x, y), [sprite("", 0.18, 1.6, -1, tint="#6d4c41")], [
        obj("Board", (0, 0.9), [sprite("", w, h, -1, tint="#d7b98e")]),
        obj("Canvas", (0, 0.9), [{"type": "Canvas", "space": "Scene"},
                                 {"type": "RectTransform", "sizeDelta": [w * 100, h * 100]}],
            [obj("Text", None, [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-16, -8]},
                                {"type": "Text", "text": text, "fontSize": 22, "color": "#3e2723",
                                 "alignment": "Center"}])],
            scale=[0.01, 0.01, 1])])


# ---- items ----
def coin(kind, x, y, name=None, value=None):
    o = obj(name or kind, (x, y), template=ITEMS + kind)
    if value is not None:
        o["components"] = [{"type": {"Coin": "Coin", "Coin1": "Coin1", "Coin2": "coin2", "Coin3": "Coin3"}[kind],
                            "coinValue": value}]
    return o


def coin_row(kind, x0, y, n, dx=1.0, prefix=None):
    return [coin(kind, x0 + dx * i, y, f"{prefix or kind} {x0 + dx * i:g}") for i in range(n)]


def coin_arc(kind, cx, y, n, width=4.0, rise=1.2, prefix=None):
    out = []
    for i in range(n):
        f = i / (n - 1) if n > 1 else 0.5
        x = cx - width / 2 + width * f
        out.append(coin(kind, x, y + rise * (1 - (2 * f - 1) ** 2), f"{prefix or kind} {x:g}"))
    return out


def tree(kind, x, ground_top, name=None, health=None):
    # The standing collider is 2.6 tall and centred on the tree: its bottom meets the ground.
    o = obj(name or kind, (x, ground_top + 1.3), template=ITEMS + kind)
    if health is not None:
        o["components"] = [{"type": {"Tree": "tree", "Tree2": "tree2", "Tree3": "tree3"}[kind], "Health": health}]
    return o


# ---- the screen ----
def rect(anchor, pos, size, pivot=None):
    a = list(anchor)
    d = {"type": "RectTransform", "anchorMin": a, "anchorMax": a, "sizeDelta": list(size),
         "anchoredPosition": list(pos)}
    d["pivot"] = list(pivot) if pivot else a
    return d


def stretch(margin=0):
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-2 * margin, -2 * margin]}


def text(s, size=28, color="#ffffff", align="Center", **extra):
    d = {"type": "Text", "text": s, "fontSize": size, "color": color, "alignment": align}
    d.update(extra)
    return d


def image(spr="", color="#ffffff", **extra):
    d = {"type": "Image", "sprite": spr, "color": color}
    d.update(extra)
    return d


def button(name, anchor, pos, size, label, target, method, color="#2e86c1", label_size=26, id=None, args=None):
    b = {"target": target, "method": method}
    if args:
        b["args"] = args
    return obj(name, None, [rect(anchor, pos, size), image("", color), {"type": "Button", "onClick": [b]}],
               [obj("Label", None, [stretch(), text(label, label_size)])], id=id)


COUNTERS = [("ScoreManager", "coin.svg", "score1"), ("ScoreManager2", "coin1.svg", "score2"),
            ("ScoreManager3", "coin2.svg", "score3"), ("ScoreManager4", "coin3.svg", "score4")]


def counter_panel(index, kind, icon, id, start=0):
    """One counter of the screen: its coin and the label it writes its score into."""
    x = 20 + index * 150
    return obj(kind, None, [rect((0, 1), (x, -20), (136, 56)), image("", "#00000066"),
                            {"type": kind, "text": f"@{id}Label", "score": start}], [
        obj("Icon", None, [rect((0, 0.5), (8, 0), (44, 44), (0, 0.5)), image(ISPR + icon)]),
        obj("Label", None, [rect((0, 0.5), (60, 0), (72, 50), (0, 0.5)), text(str(start), 34, "#fff3c4", "Left")],
            id=id + "Label")], id=id)


def panel(name, size, color="#1b263bee", children=None, active=True, id=None, anchor=(0.5, 0.5), pos=(0, 0)):
    return obj(name, None, [rect(anchor, pos, size, (0.5, 0.5)), image("", color)], children, id=id, active=active)


# ---- the hero and what surrounds it on the screen ----
def hero(x, y, controller="", ammo="Adventure/Weapons/Bolt"):
    """The hero: a body with one solid box, which also reports the trigger areas it
    enters; its look, hold point, crossbow and sounds are children."""
    kids_crossbow = []
    if os.path.exists(os.path.join(ROOT, "templates", ammo + ".json")):
        kids_crossbow = [obj("Crossbow", (0.1, 0.1), [sprite(ASPR + "crossbow.svg", 0.7, 0.4, 11),
                                                      {"type": "Crossbow", "offset": 0, "ammo": ammo,
                                                       "shotDir": "@shotDir", "startTime": 0.5, "lol": "@hero/targ"}],
                             [obj("Shot point", (0.45, 0), id="shotDir")], id="crossbow")]
    return obj("Hero", (x, y), [
        {"type": "Body2D", "fixedRotation": True, "mass": 1},
        box(0.8, 1.4, friction=0.0),
        {"type": "Play", "joystick": "@joystick/Joystick", "speed": 5, "speed2": 2.2, "lol": "@healthbar",
         "lol2": "@deathHandler", "Take": "@takeSound", "hit": "@hitSound"},
        {"type": "targ"},
        {"type": "WeaponHold", "holdPoint": "@holdPoint", "distance": 1.2, "throwObject": 6}], [
        obj("Look", (0, 0.05), [sprite(ASPR + "hero_0.svg", 1.3, 1.25, 10),
                               {"type": "AnimationController", "controller": controller}]),
        obj("Hold point", (0.8, 0.2), id="holdPoint"),
        *kids_crossbow,
        obj("Take sound", None, [{"type": "SoundSource", "clip": "sounds/items/wood.wav", "volume": 0.6}],
            id="takeSound"),
        obj("Hit sound", None, [{"type": "SoundSource", "clip": "sounds/items/wood.wav", "volume": 0.9}],
            id="hitSound")], id="hero", tag="Player")


def camera(x, y, size=6.5, background="#87ceeb"):
    return obj("Main Camera", (x, y, -10), [
        {"type": "Camera", "orthographicSize": size, "background": background},
        {"type": "cam", "Player": "@hero"}], tag="MainCamera", id="camera")


def hud(counters, extra=(), title=""):
    """The screen: counters, health bar, joystick, attack, and the death screen."""
    shown = [c for c in COUNTERS if c[0] in counters]
    kids = [counter_panel(i, k, icon, cid) for i, (k, icon, cid) in enumerate(shown)]
    kids += [
        obj("Health", None, [rect((1, 1), (-20, -24), (300, 34), (1, 1)), image(ASPR + "bar_back.svg")], [
            obj("Fill", None, [stretch(3), image(ASPR + "bar_fill.svg", fillMethod="Horizontal")], id="healthFill")],
            id="healthbarBox"),
        obj("Health bar", None, [{"type": "HealthBar", "bar": "@healthFill/Image"}], id="healthbar"),
        obj("Joystick", None, [rect((0, 0), (40, 40), (220, 220), (0, 0)), image(ASPR + "stick_back.svg", "#ffffffaa"),
                               {"type": "Joystick", "handle": "@knob/RectTransform", "handleRange": 1,
                                "deadZone": 0.1}],
            [obj("Knob", None, [rect((0.5, 0.5), (0, 0), (100, 100)), image(ASPR + "stick_knob.svg")], id="knob")],
            id="joystick"),
        button("Attack", (1, 0), (-40, 40), (150, 150), "", "@hero/Play", "Hit", "#ffffff00", id="attackButton"),
    ]
    kids[-1]["components"][1] = image(ASPR + "button_attack.svg")
    kids += list(extra)
    if title:
        kids.append(obj("Title", None, [rect((0.5, 1), (0, -84), (600, 40), (0.5, 1)),
                                         text(title, 24, "#ffffff", "Center")]))
    death = panel("Death screen", (1280, 720), "#000000cc", [
        obj("Text", None, [rect((0.5, 0.5), (0, 120), (900, 120)), text("You died", 84, "#ff6b6b")]),
        obj("Hint", None, [rect((0.5, 0.5), (0, 30), (900, 60)), text("The valley was too much this time.", 30)]),
        button("Menu", (0.5, 0.5), (0, -80), (360, 90), "Back to the menu", "@menu/main", "Next0", "#c0392b"),
    ], active=False, id="deathzone")
    kids.append(death)
    return [obj("Death handler", None, [{"type": "dead", "deadzone": "@deathzone"}], id="deathHandler"),
            obj("HUD", None, [{"type": "Canvas", "referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5,
                               "sortOrder": 1}], kids, id="hud"),
            obj("Menu", None, [{"type": "main"}], id="menu")]
