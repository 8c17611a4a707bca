#!/usr/bin/env python3
"""Writes the item templates (coins, counters, trees and their pieces, collectors and
what they collect, gated objects, dialogs, doors) under assets/templates/Adventure/Items.

Run it again after changing a template here; the JSON files are what the game loads."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from jsonfmt import dumps  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "templates", "Adventure", "Items")
SPR = "sprites/items/"


def write(name, obj):
    path = os.path.join(OUT, name + ".json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(dumps({"object": obj}) + "\n")


def sprite(image, w, h, order=0, **extra):
    d = {"type": "SpriteDrawer", "image": SPR + image, "size": [w, h], "order": order}
    d.update(extra)
    return d


# ---- coins: solid, so that the hero's body bumps into them and takes them ----
for name, kind, image in [("Coin", "Coin", "coin"), ("Coin1", "Coin1", "coin1"),
                          ("Coin2", "coin2", "coin2"), ("Coin3", "Coin3", "coin3")]:
    write(name, {"name": name, "components": [
        sprite(image + ".svg", 0.6, 0.6, 5),
        {"type": "CircleCollider2D", "radius": 0.3},
        {"type": kind}]})

# ---- trees: lit under the pointer, chopped by taps; the hero walks through them ----
def tree(name, kind, image, w, h, glow, sound):
    comps = [sprite(image + ".svg", w, h, 1),
             {"type": "BoxCollider2D", "size": [w * 0.8, h], "isTrigger": True},
             dict({"type": kind, "AddColorWithEnter": glow, "TreeDropedElement": "Adventure/Items/Log",
                   "Destroyed": SPR + "stump.svg"}, **({"wood": "@wood"} if sound else {})),
             {"type": "PointerBindings",
              "enter": [{"target": "@tree/" + kind, "method": "OnEnter"}],
              "exit": [{"target": "@tree/" + kind, "method": "OnExit"}],
              "click": [{"target": "@tree/" + kind, "method": "OnClick"}]}]
    # Every tap answers: a knock, a shake, chips, and a bar of what is left above the tree.
    comps.append({"type": "ChopFeedback", "bar": "@chopBar", "fill": "@chopFill/SpriteDrawer", "chips": "@chips",
                  "knock": "@knock"})
    bar_w = 1.2
    children = [
        {"id": "chopBar", "name": "Bar", "position": [0, h / 2 + 0.3], "active": False, "components": [
            {"type": "SpriteDrawer", "image": "", "size": [bar_w + 0.1, 0.22], "order": 13, "tint": "#1b1b1bcc"}],
         "children": [{"id": "chopFill", "name": "Fill", "components": [
             {"type": "SpriteDrawer", "image": "", "size": [bar_w, 0.14], "order": 14, "tint": "#f4b942"}]}]},
        {"id": "chips", "name": "Chips", "position": [0, -h / 2 + 0.6], "active": False,
         "components": [sprite("chips.svg", 1.1, 0.8, 12)]},
        {"id": "knock", "name": "Knock", "components": [{"type": "SoundSource", "clip": "sounds/items/knock.wav",
                                                          "volume": 0.7}]}]
    if sound:
        children.insert(0, {"id": "wood", "name": "Wood",
                            "components": [{"type": "SoundSource", "clip": "sounds/items/wood.wav"}]})
    obj = {"id": "tree", "name": name, "components": comps, "children": children}
    write(name, obj)


tree("Tree", "tree", "tree", 1.6, 2.6, [1, 0.85, 0.35, 1], True)
tree("Tree2", "tree2", "tree2", 1.4, 2.6, [0.6, 1, 0.6, 1], False)
tree("Tree3", "tree3", "tree3", 1.6, 2.6, [1, 0.6, 1, 1], False)

# A dropped piece is tagged "box", so it can be pushed into a box collector.
write("Log", {"name": "Log", "tag": "box", "components": [
    sprite("log.svg", 0.8, 0.36, 3),
    {"type": "Body2D", "mass": 0.5, "fixedRotation": False},
    {"type": "BoxCollider2D", "size": [0.8, 0.34], "friction": 0.6}]})

# ---- collectors and what they collect ----
write("QuestBasket", {"name": "Quest basket", "components": [
    sprite("collector.svg", 1.8, 1.05, 2),
    {"type": "BoxCollider2D", "size": [1.6, 1.0], "isTrigger": True},
    {"type": "cool"}]})
write("BoxCollector", {"name": "Box collector", "components": [
    sprite("collector.svg", 1.8, 1.05, 2, tint=[0.85, 0.75, 1, 1]),
    {"type": "BoxCollider2D", "size": [1.6, 1.0], "isTrigger": True},
    {"type": "cool2"}]})
for name, tag, image, w, h in [("Ladder", "ladder", "ladder.svg", 0.5, 1.2), ("CoolGem", "cool", "cool.svg", 0.6, 0.6),
                               ("Box", "box", "box.svg", 0.7, 0.7)]:
    write(name, {"name": name, "tag": tag, "components": [
        sprite(image, w, h, 3),
        {"type": "Body2D", "mass": 0.6},
        {"type": "BoxCollider2D", "size": [w * 0.95, h * 0.95], "friction": 0.5}]})

# ---- gated and wandering objects ----
write("Firefly", {"name": "Firefly", "components": [sprite("firefly.svg", 0.4, 0.4, 8), {"type": "First"}]})


def coins_on_top(kind, n, width):
    step = width / (n + 1)
    return [{"template": "Adventure/Items/" + kind, "name": f"{kind} {i + 1}",
             "position": [-width / 2 + step * (i + 1), 0.7]} for i in range(n)]


# A platform that flies into the level once its gate opens, with a reward on top.
write("GiftPlatform", {"name": "Gift platform", "components": [
    sprite("bridge.svg", 3, 0.4, 2),
    {"type": "BoxCollider2D", "size": [3, 0.3], "friction": 0.6}],
    "children": [{"name": "Treasure", "position": [0, 0.5], "components": [sprite("treasure.svg", 0.9, 0.65, 3)]}]
    + coins_on_top("Coin3", 2, 3)})
write("Bridge", {"name": "Bridge", "components": [
    sprite("bridge.svg", 4, 0.45, 2),
    {"type": "BoxCollider2D", "size": [4, 0.3], "friction": 0.6}]})
write("ShopPrize", {"name": "Shop prize", "components": [
    sprite("bridge.svg", 3, 0.4, 2),
    {"type": "BoxCollider2D", "size": [3, 0.3], "friction": 0.6}],
    "children": coins_on_top("Coin", 3, 3)})

# ---- dialogs and doors, and their controllers ----
import dialogs  # noqa: E402

for name, ctrl in dialogs.controllers().items():
    path = os.path.join(ROOT, "controllers", "items", name + ".json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(dumps(ctrl) + "\n")
write("TwoPartDialog", dialogs.two_part("d", 0, 0, "the old man", "The old man",
                                        "Welcome, traveller. Gold and silver lie all over the valley."))
write("OnePartDialog", dialogs.one_part("s", 0, 0, "Sign", "A sign", "Read me."))
write("Door", dialogs.door("Door", 0, -0.8))
