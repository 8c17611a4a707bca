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
PALETTE = {"dirt": "#7a5230", "grass": "#4caf50", "slab": "#8d6e63", "edge": "#66bb6a", "wall": "#5d4037",
           "stone": "#4e342e"}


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


def cliff(name, face_x, side, y0, y1, depth=40):
    """The land's end: a rock mass from its face at face_x outward (side -1 west, +1 east),
    wide enough that a camera beside it shows rock, not the sky beyond the land."""
    color = PALETTE["wall"]
    cx = face_x + side * depth / 2
    cy = (y0 + y1) / 2
    # Stones in courses, darker than the rock, so the mass reads as a cliff, not a gap.
    stones = []
    for row, y in enumerate(range(int(y0) + 2, int(y1) - 1, 3)):
        for k in range(4):
            dx = 1.6 + k * 5.5 + (row % 3) * 1.7
            if dx > depth - 2:
                continue
            w = 2.2 + ((row * 7 + k * 3) % 4) * 0.5
            stones.append(obj(f"Stone {row}.{k}", (-side * (depth / 2 - dx), y - cy),
                              [sprite("", w, 1.1, -4, tint=PALETTE["stone"])]))
    return obj(name, (cx, cy), [sprite("", depth, y1 - y0, -5, tint=color), box(depth, y1 - y0)], [
        obj("Face", (-side * (depth / 2 - 0.3), 0), [sprite("", 0.6, y1 - y0, -4, tint=PALETTE["dirt"])]),
        *stones])


def platform(name, x, top, w, friction=0.4, depth=0.5):
    """A thin floating platform with its top at y = top."""
    color, edge = PALETTE["slab"], PALETTE["edge"]
    return obj(name, (x, top - depth / 2), [sprite("", w, depth, -3, tint=color), box(w, depth, friction=friction)], [
        obj("Edge", (0, depth / 2 - 0.05), [sprite("", w, 0.12, -2, tint=edge)])])


# The stick's push lifts the hero about 1.5 units: climbs are built of steps 1.4 apart.
STEP = 1.4


# Two columns of steps climb together. A push of the stick carries the hero along its
# direction while it is held and lets it drop straight down when let go, so a hop ends
# about where the thumb let go. The steps are narrow stones (0.8 wide, 0.4 apart): a
# steep push clears the step above its own in a short sideways move instead of knocking
# the hero's head on it, and a long or flat one still ends on the next step or against
# the post at its outer end, never at the bottom of the climb. The top step reaches out
# to where the climb leads. Counted by measure_hops.py.
ZZ_W = 0.8
ZZ_DY = 1.1
ZZ_APART = 1.2    # between the columns' middles, around the middle the level gives
ZZ_POST = 2.6
ZZ_DEPTH = 0.25
ZZ_POST_FROM = 2
ZZ_POST_TOP_FREE = 1
ZZ_EXIT_GAP = 0.4
ZZ_FIRST_OUT = 1.5


def zigzag(prefix, xa, xb, top0, n, w=None, dy=None, exit_x=None, exit_gap=ZZ_EXIT_GAP, walked_past=True):
    """Steps up between two columns from top0 to the height that n steps of 1.4 reached,
    in steps of about ZZ_DY. exit_x: the near edge of the ledge the climb leads to; the
    top step stands in the column on that side and reaches to exit_gap short of it.
    walked_past: the climb stands where the hero walks by, hopping over its lowest steps."""
    post_from = ZZ_POST_FROM if walked_past else 1
    w = w or ZZ_W
    top_end = top0 + STEP * (n - 1)
    dy = dy or ZZ_DY
    n = int(round((top_end - top0) / dy)) + 1
    dy = (top_end - top0) / (n - 1)
    c = (xa + xb) / 2
    half = ZZ_APART / 2 if xb > xa else -ZZ_APART / 2
    xa, xb = c - half, c + half
    if exit_x is not None:
        top_x = xa if (n - 1) % 2 == 0 else xb
        if (top_x > c) != (exit_x > c):
            xa, xb = xb, xa
    out = []
    for i in range(n):
        x, top = (xa if i % 2 == 0 else xb), top0 + dy * i
        side = -1 if x < c else 1
        if i == n - 1 and exit_x is not None:
            inner, outer = x - side * w / 2, exit_x - side * exit_gap
            out.append(platform(f"{prefix} {i + 1}", (inner + outer) / 2, top, abs(outer - inner), depth=ZZ_DEPTH))
            continue
        if i == 0:
            # The way on: wider, out from the climb, easy to land on from the ground.
            out.append(platform(f"{prefix} {i + 1}", x + side * ZZ_FIRST_OUT / 2, top, w + ZZ_FIRST_OUT,
                                depth=ZZ_DEPTH))
            continue
        out.append(platform(f"{prefix} {i + 1}", x, top, w, depth=ZZ_DEPTH))
        # The lowest steps of a climb the hero walks by keep no post: a fall from them
        # costs little, and the hero hops past them; nor does the top one, which the hero
        # leaves over its outer end.
        # A post ends flush with the stone above its own, so none sticks up through the top.
        if post_from <= i < n - ZZ_POST_TOP_FREE:
            h = min(ZZ_POST, 2 * dy)
            out.append(obj(f"{prefix} {i + 1} post", (x + side * (w / 2 - 0.12), top + h / 2),
                           [sprite("", 0.24, h, -3, tint=PALETTE["wall"]), box(0.24, h)]))
    return out


def tops(top0, n, dy=STEP):
    return [top0 + dy * i for i in range(n)]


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


COUNTER_STEP = 128  # counters sit this far apart, narrow enough for four beside the health bar


def counter_panel(index, kind, icon, id, start=0, x0=0):
    """One counter of the screen: its coin, the label it writes its score into, and the
    sound of a coin counted."""
    x = x0 + index * COUNTER_STEP
    return obj(kind, None, [rect((0.5, 1), (x, -12), (118, 44), (0, 1)), image("", "#00000066"),
                            {"type": kind, "text": f"@{id}Label", "score": start, "sound": f"@{id}Sound"}], [
        obj("Icon", None, [rect((0, 0.5), (6, 0), (34, 34), (0, 0.5)), image(ISPR + icon)]),
        obj("Label", None, [rect((0, 0.5), (48, 0), (66, 42), (0, 0.5)), text(str(start), 28, "#fff3c4", "Left")],
            id=id + "Label"),
        obj("Sound", None, [{"type": "SoundSource", "clip": "sounds/coin.wav", "volume": 0.6}], id=id + "Sound")],
               id=id)


def panel(name, size, color="#1b263bee", children=None, active=True, id=None, anchor=(0.5, 0.5), pos=(0, 0)):
    return obj(name, None, [rect(anchor, pos, size, (0.5, 0.5)), image("", color)], children, id=id, active=active)


# ---- the hero and what surrounds it on the screen ----
# The levels' hero moves more by the stick's direct push than the template's: a
# lighter body and a stronger push let the stick's vertical axis lift it onto a ledge
# about 1.5 units up, which is how a player climbs in these levels.
HERO_TUNING = [{"type": "Body2D", "gravityScale": 0.6}, {"type": "Play", "speed": 1.5, "speed2": 6}]


def hero(x, y):
    """The hero with its own screen (stick, attack, grab, health, inventory, death)."""
    return obj("Hero", (x, y), HERO_TUNING, id="hero", template="Adventure/Hero/Hero")


# The camera keeps the hero's feet a little under the middle of the screen: the screen's
# controls (stick, attack, grab) reach about 0.375 of its height from the bottom on any
# screen from 16:9 to 21:9, so the hero's strip stays clear of them, and at 4.6 units a
# half screen the hero stays big enough to read on a small phone.
CAMERA_SIZE = 4.6
CAMERA_ABOVE_HERO = 0.15


def camera(hero_x, hero_y, size=CAMERA_SIZE, background="#87ceeb"):
    x, y = hero_x, hero_y + CAMERA_ABOVE_HERO
    return obj("Main Camera", (x, y, -10), [
        {"type": "Camera", "orthographicSize": size, "background": background},
        {"type": "cam", "Player": "@hero"}], id="camera", template="Adventure/Hero/Camera")


# The level's own screen keeps to a thin band at the top: the counters and the shop in
# one row beside the hero's pause button and health bar, the goal line in a narrow strip
# under it, so that coins and slabs a few units above the hero stay in sight.
def goal(source, what, target, done, field="score"):
    """The level's goal and the progress toward it, under the counters: "Silver coins 3/12"."""
    return obj("Goal", None, [rect((0.5, 1), (0, -60), (680, 30), (0.5, 1)),
                              image("", "#00000055", receivesPointer=False),
                              {"type": "Goal", "source": source, "field": field, "target": target, "what": what,
                               "done": done, "label": "@goalText/Text"}], [
        obj("Text", None, [stretch(), text("", 24, "#ffe082", "Center", bestFit=True, minFontSize=14)],
            id="goalText")], id="goal")


def shop_button(pos=(-20, -12)):
    """The shop, in the top band's right corner: ten gold buy the sky prize; without them,
    the screen says so."""
    return obj("Shop", None, [rect((1, 1), pos, (250, 44)), image("", "#8e44ad"),
                              {"type": "Button", "onClick": [{"target": "@shop/Shop", "method": "Buy"}]},
                              {"type": "Shop", "prize": "@shopPrize/change", "gold": "@score1/ScoreManager",
                               "price": 10}],
               [obj("Label", None, [stretch(), text("Shop: sky prize (10 gold)", 20, bestFit=True, minFontSize=14)])],
               id="shop")


def music(clip):
    """A looping tune for the scene."""
    return obj("Music", None, [{"type": "SoundSource", "clip": clip, "loop": True, "playOnStart": True,
                                "volume": 0.45}])


def hud(counters, extra=(), title="", goal_line=None):
    """The level's own screen beside the hero's: the counters, the goal, the title and extras."""
    shown = [c for c in COUNTERS if c[0] in counters]
    left = -(len(shown) * COUNTER_STEP - 10) / 2
    kids = [counter_panel(i, k, icon, cid, x0=left) for i, (k, icon, cid) in enumerate(shown)]
    if goal_line:
        kids.append(goal_line)
    kids += list(extra)
    if title:
        # Under the inventory's row, small: the level's name is for a glance.
        kids.append(obj("Title", None, [rect((0.5, 0), (0, 3), (600, 24), (0.5, 0)),
                                         text(title, 18, "#ffffffaa", "Center")]))
    return [obj("Level screen", None, [{"type": "Canvas", "referenceResolution": [1280, 720],
                                        "matchWidthOrHeight": 0.5, "sortOrder": 1, "fitInside": True}], kids,
                id="hud"),
            obj("Menu", None, [{"type": "main"}], id="menu"),
            music("sounds/music/level.wav")]


APPEAR = "sounds/adventure/appear.wav"


def arrival(id, message="", sound=APPEAR):
    """What a gated object needs to be noticed when it comes into place: its Arrival
    component, a sound under it, and an arrow for the level's screen (under a stretched
    area of its own) that points the way while the object is off the screen."""
    comp = {"type": "Arrival", "message": message, "sound": f"@{id}Sound", "arrow": f"@{id}Arrow/Image",
            "arrowImage": ISPR + "pointer"}
    sound_obj = obj("Sound", None, [{"type": "SoundSource", "clip": sound, "volume": 0.7}], id=f"{id}Sound")
    arrow = obj(f"Way to {id}", None, [stretch()], [
        obj("Arrow", None, [rect((0.5, 0.5), (0, 0), (76, 76), (0.5, 0.5)),
                            image(ISPR + "pointer_0.svg", receivesPointer=False)], id=f"{id}Arrow", active=False)])
    return comp, sound_obj, arrow


def out_of_world(floor):
    """Below the floor's bottom, the hero dies and falling things are removed."""
    return obj("Out of world", None, [{"type": "OutOfWorld", "bottom": floor - 10, "hero": "@hero/Play"}])


# ---- the hero's world: creatures, hazards, traps, spawners, weapons (their templates) ----
A = "Adventure/"


def thing(template, name, x, y, comps=None, id=None, tag=None, children=None):
    return obj(name, (x, y), comps, children, id=id, tag=tag, template=A + template)


def marker(id, x, y):
    return thing("Props/Marker", f"Marker {id}", x, y, id=id)


def slime(name, x, y, mark):
    """A patrolling slime around a marker of its own; it reads the hero's attack."""
    return [marker(mark, x, y), thing("Creatures/Slime", name, x, y + 0.35, [
        {"type": "mob", "point": "@" + mark, "player": "@hero", "playerr": "@hero/Play"}])]


def slime2(name, x, y, mark):
    return [marker(mark, x, y), thing("Creatures/Slime2", name, x, y + 0.35, [{"type": "mob2", "point": "@" + mark}])]


def saw(name, cx, cy, mark):
    return [marker(mark, cx, cy), thing("Hazards/Saw", name, cx + 1, cy, [{"type": "circle", "center": "@" + mark}])]


def mover(name, x, top, mark, patrol=-3):
    return [marker(mark, x, top), thing("Props/Platform", name, x, top - 0.13,
                                         [{"type": "mps", "point": "@" + mark, "positionOfPatrol": patrol}])]


def building(name, x, floor, w=2.4, h=2.2):
    """A hut that a builder walks up to and stops at ("build")."""
    return obj(name, (x, floor + h / 2), [sprite("", w, h, -2, tint="#a1887f"), box(w, h, trigger=True)], [
        obj("Roof", (0, h / 2 + 0.35), [sprite("", w + 0.4, 0.7, -2, tint="#6d4c41")])], tag="build")


def orientation():
    return obj("Orientation", None, [{"type": "OrientationSetter", "ScreenOrientation": "Landscape"}])
