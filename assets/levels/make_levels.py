#!/usr/bin/env python3
"""Writes the adventure levels: assets/scenes/Level1.json (scene 2), Level2.json
(scene 3) and Gameplay.json (loaded by name).

The places that the game's own code sends things to are fixed, so the land is built
around them:
  traps            (-11.29, 53.29) and (22.8, 58.3): two sky islands;
                   (90, 12.3): the high plateau in the east; (60, 0): the middle step
  the summit gate  (-3, 0): a ledge in the arena, where the exit flag appears
  the shop         (87.5, 22.5): a ledge above the plateau
  the followers    (-19.94, 1.976): a ledge west of the arena
  the hero's random point [-13, 17] x [-13, 17] and the gates' [-14, 18] x [-9, 15]:
                   the open arena above the valley floor (y = -14)
  the firefly and the magic tree, [-50, 50] x [-15, 19]: the whole valley
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kit import *  # noqa: F401,F403,E402
import kit  # noqa: E402
import dialogs  # noqa: E402

HIDDEN = -40  # below the valley floor: where gated objects wait, out of sight and touch


def exit_flag(prefix, gate, next_label, next_method, words, next_target="@menu/main"):
    """The level's end: a flag that a gate brings to its point; touching it opens the
    one-part dialog that ends the level."""
    flag = obj("Exit flag", (gate["at"][0], HIDDEN), [gate["component"]], [
        dialogs.one_part(prefix, 0, 0, "Flag", "Level complete!", words, zone=(1.6, 1.8),
                         look=ISPR + "flag.svg", look_size=(0.8, 1.6), close=False, extra_buttons=[
                             dialogs._button("Next", -130, next_label, next_target, next_method, "#27ae60", 240),
                             dialogs._button("Menu", 130, "Menu", "@menu/main", "Next0", "#c0392b", 240)])])
    return flag


def sky_portal(name, at, follower):
    """A portal that appears where a collector's follower goes; stepping in sends the
    hero up to the sky islands."""
    return obj(name, (at[0], HIDDEN), [follower], [
        obj("Portal", None, [sprite(kit.ASPR + "portal.svg", 1.0, 1.5, 3), box(0.8, 1.4, trigger=True),
                             {"type": "DUNGER3"}])])

FLOOR = -14  # the valley floor, under the hero's and the gates' random squares


def valley_land():
    """Ground, walls, steps and ledges shared by the valley levels."""
    return [
        wall("West wall", -63, FLOOR - 8, 70),
        ground("Valley floor", -62, 50, FLOOR),
        # The middle step, at the height of the trap's (60, 0).
        ground("Middle step", 50, 76, -1),
        # The eastern plateau under (90, 12.3).
        ground("East plateau", 76, 102, 11.3),
        wall("East wall", 103, -10, 70),
        # Steps up to the middle step and the plateau.
        *stairs("Steps to the middle", 40.5, -12, 2.2, 2.2, 5, 2.4),
        *stairs("Steps to the plateau", 66, 1.2, 2.1, 2.0, 5, 2.4),
        # Above the plateau, a climb to the shop's ledge at (87.5, 22.5).
        platform("Shop climb 1", 95, 13.6, 2.4),
        platform("Shop climb 2", 98, 15.8, 2.4),
        platform("Shop climb 3", 94.5, 18.0, 2.4),
        platform("Shop climb 4", 91, 20.1, 2.4),
        platform("Shop ledge", 87.5, 22.35, 3.6),
        # The arena tower: thin platforms no more than two units apart.
        *[platform(f"Tower {i + 1}", x, y, w) for i, (x, y, w) in enumerate([
            (-9, -12, 3), (-5, -10.2, 3), (-1, -8.4, 3), (3, -6.6, 3), (7, -4.8, 3), (11, -3.0, 3),
            (14.5, -1.2, 3), (10.5, 0.6, 3), (6.5, 2.4, 3), (2.5, 4.2, 3), (-1.5, 6.0, 3), (-6, 7.8, 3),
            (-10, 9.6, 3), (-5.5, 11.4, 3), (-0.5, 13.2, 3), (4.5, 15.0, 3), (9.5, 16.6, 3)])],
        # The summit ledge under the flag's (-3, 0).
        platform("Summit ledge", -3, -0.85, 4),
        platform("Summit step", -7.5, -2.6, 2.4),
        # West of the arena: up to the followers' ledge at (-19.94, 1.976).
        *stairs("West climb", -31, -12.2, 2.0, 1.9, 7, 2.2),
        platform("Quest ledge", -19.94, 1.2, 4),
        # The sky islands where the traps send the hero.
        obj("Sky island west", (-11.29, 52.3 - 0.4), [sprite(ISPR + "sky_island.svg", 10, 2, -3),
                                                     box(10, 0.8, friction=0.4)]),
        obj("Sky island east", (22.8, 57.3 - 0.4), [sprite(ISPR + "sky_island.svg", 10, 2, -3),
                                                  box(10, 0.8, friction=0.4)]),
    ]


def valley_backdrop():
    out = [deco(f"Hill {i}", ISPR + "hill.svg", x, FLOOR + 2.4, 14, 5.6, -9, "#9ccc9c") for i, x in
           enumerate(range(-60, 100, 13))]
    out += [deco(f"Cloud {i}", ISPR + "cloud.svg", x, y, 5, 2.2, -9) for i, (x, y) in
            enumerate([(-50, 6), (-30, 12), (-8, 19), (15, 22), (40, 14), (70, 26), (95, 30), (-20, 40),
                       (10, 46), (30, 50)])]
    return out


def level1():
    objs = [camera(-48, FLOOR + 4.2), *valley_backdrop(), *valley_land()]
    objs += [hero(-51, FLOOR + 0.8)]
    # Counters of this level: gold and silver, and the rubies of the gift platforms.
    objs += hud(["ScoreManager", "ScoreManager2", "ScoreManager4"], title="Level 1: Green Valley", extra=[
        button("Shop", (1, 1), (-20, -70), (300, 56), "Shop: buy the sky prize", "@shopPrize/change", "Buy",
               "#8e44ad", 22)])
    # Trees at the start: chop them by tapping; their logs roll away.
    objs += [tree("Tree", -43, FLOOR, "Oak 1"), tree("Tree", -40, FLOOR, "Oak 2"),
             tree("Tree2", -36.5, FLOOR, "Pine 1"), tree("Tree2", -58, FLOOR, "Pine 2")]
    # Gold on the way, silver in the arena.
    objs += coin_row("Coin", -44.5, FLOOR + 0.6, 3, 1.2, "Gold start")
    objs += coin_arc("Coin", -26, FLOOR + 0.6, 5, 5, 1.5, "Gold west")
    objs += [coin("Coin1", x, y + 0.8, f"Silver tower {i + 1}") for i, (x, y) in enumerate([
        (-9, -12), (-1, -8.4), (7, -4.8), (14.5, -1.2), (6.5, 2.4), (-1.5, 6.0), (-10, 9.6), (-0.5, 13.2),
        (9.5, 16.6)])]
    objs += coin_row("Coin1", -25, -5.5, 3, 1.0, "Silver west climb")
    objs += coin_row("Coin", 20, FLOOR + 0.6, 6, 1.5, "Gold east floor")
    objs += coin_row("Coin", 55, -1 + 0.6, 4, 1.5, "Gold middle step")
    objs += [coin("Coin", x, y + 0.8, f"Gold tower {i + 1}") for i, (x, y) in enumerate([
        (-5, -10.2), (3, -6.6), (11, -3.0), (10.5, 0.6), (2.5, 4.2), (-6, 7.8), (-5.5, 11.4), (4.5, 15.0)])]
    objs += coin_row("Coin1", 80, 11.3 + 0.6, 3, 1.5, "Silver plateau")
    objs += coin_arc("Coin", -11.29, 52.3 + 0.6, 5, 6, 1.2, "Gold sky west")
    objs += coin_arc("Coin1", 22.8, 57.3 + 0.6, 3, 4, 1.0, "Silver sky east")
    # Gates: gift platforms fly into the arena when gold and silver reach their marks.
    objs += [
        obj("Gift platform 1", (-30, -40), [{"type": "Change1", "ScoreManager": "@score1", "ScoreManager2": "@score2"}],
            template=ITEMS + "GiftPlatform"),
        obj("Gift platform 2", (-26, -40), [{"type": "Change3", "ScoreManager": "@score1", "ScoreManager2": "@score2"}],
            template=ITEMS + "GiftPlatform"),
    ]
    objs += [obj("Firefly", (0, 0), template=ITEMS + "Firefly"), obj("Firefly 2", (0, 0), template=ITEMS + "Firefly")]
    # The quest: push the ladder and the star gem into the basket; a portal to the sky
    # islands then opens on the ledge west of the arena.
    objs += [obj("Quest basket", (-34, FLOOR + 0.5), template=ITEMS + "QuestBasket", id="questBasket"),
             obj("Ladder", (-38.5, FLOOR + 0.6), template=ITEMS + "Ladder"),
             obj("Star gem", (-30.3, FLOOR + 0.3), template=ITEMS + "CoolGem"),
             sky_portal("Sky portal", (-19.94, 1.976), {"type": "we1", "ool": "@questBasket"})]
    # The end: twelve silver coins bring the flag to the summit ledge.
    objs += [exit_flag("exit", {"at": (-3, 0), "component": {"type": "Change2", "ScoreManager": "@score1",
                                                             "ScoreManager2": "@score2"}},
                       "Next level", "Next3", "You found the way to the summit. On to the caves!")]
    # The shop on the high ledge of the plateau.
    objs += [obj("Shop prize", (87.5, HIDDEN), [{"type": "change", "ScoreManager": "@score1",
                                                   "ScoreManager2": "@score2"}], template=ITEMS + "ShopPrize",
                 id="shopPrize")]
    objs += [dialogs.door("Door to the steps", 46, FLOOR)]
    objs += [dialogs.two_part("guide", -46.5, FLOOR + 0.75, "the old man", "The old man", (
        "Welcome to the valley! Walk with the stick, push it up to climb onto a ledge.\n"
        "<color=#cfd8e3>Twelve silver coins</color> bring the flag to the summit of the arena.\n"
        "Tap a tree to chop it. Push the ladder and the star gem into the basket."))]
    return objs


CAVE = {"dirt": "#3b3355", "grass": "#8e7cc3", "slab": "#4a4169", "edge": "#b39ddb", "wall": "#2a2440"}
VALLEY = dict(kit.PALETTE)


def cave_backdrop():
    out = [deco(f"Crystal {i}", ISPR + "coin2.svg", x, y, 1.2, 1.2, -9, "#ffffff55") for i, (x, y) in
           enumerate([(-52, -6), (-38, 3), (-20, -9), (-6, 18), (12, -7), (26, 9), (44, -4), (62, 12), (84, 30),
                      (-30, 24), (6, 30), (30, 36)])]
    out += [deco(f"Stalactite {i}", "", x, 24, 0.8, 6, -9, "#2a2440") for i, x in enumerate(range(-58, 100, 9))]
    return out


def level2():
    kit.PALETTE.update(CAVE)
    objs = [camera(-48, FLOOR + 4.2, background="#1e1b2e"), *cave_backdrop(), *valley_land()]
    objs += [hero(-51, FLOOR + 0.8)]
    objs += hud(["ScoreManager3", "ScoreManager4"], title="Level 2: Crystal Caves")
    objs += [obj("Loader", None, [{"type": "loading", "loadLevel": "Gameplay", "slider": "@loadSlider/Slider",
                                   "loadingScreen": "@loadingScreen"}], id="loader"),
             loading_screen()]
    # Emeralds feed the third counter: three of them bring a gift platform into the cave.
    objs += [coin("Coin2", x, FLOOR + 0.6, f"Emerald {i + 1}") for i, x in enumerate([-44, -36, -27, -12, 6, 24])]
    objs += [coin("Coin2", x, y + 0.8, f"Emerald tower {i + 1}") for i, (x, y) in enumerate([
        (-5, -10.2), (7, -4.8), (6.5, 2.4), (-10, 9.6), (9.5, 16.6)])]
    objs += coin_row("Coin3", 20, FLOOR + 0.6, 4, 1.5, "Ruby floor")
    objs += [coin("Coin3", x, y + 0.8, f"Ruby tower {i + 1}") for i, (x, y) in enumerate([
        (-9, -12), (3, -6.6), (14.5, -1.2), (2.5, 4.2), (-6, 7.8), (4.5, 15.0)])]
    objs += [coin("Coin3", 55 + 1.5 * i, -1 + 0.6, f"Ruby step {i + 1}", value=2) for i in range(4)]
    objs += [obj("Gift platform", (-30, HIDDEN), [{"type": "Change4", "ScoreManager3": "@score3"}],
                 template=ITEMS + "GiftPlatform")]
    # Trees: the magic one falls again wherever it lands.
    objs += [tree("Tree", -41, FLOOR, "Crystal oak"), tree("Tree2", -38, FLOOR, "Cave pine"),
             tree("Tree3", -22, FLOOR, "Magic tree")]
    # Three crates (or logs) in the cart bring the exit flag to the west ledge.
    objs += [obj("Box collector", (-33, FLOOR + 0.5), template=ITEMS + "BoxCollector", id="boxCollector")]
    objs += [obj(f"Crate {i + 1}", (x, FLOOR + 0.35), template=ITEMS + "Box") for i, x in enumerate([-45, 28, 33])]
    objs += [exit_flag("exit", {"at": (-19.94, 1.976), "component": {"type": "we2", "ool": "@boxCollector"}},
                       "On to the fortress", "Load", "The cart is full and the way out is open.",
                       next_target="@loader/loading")]
    objs += [obj("Firefly", (0, 0), template=ITEMS + "Firefly")]
    objs += [dialogs.door("Door to the steps", 46, FLOOR)]
    objs += [dialogs.one_part("miner", -46.5, FLOOR + 0.75, "the miner", "The miner", (
        "Mind your step down here.\n<color=#2ecc71>Three emeralds</color> call a platform of rubies.\n"
        "Push <b>three crates</b> or logs into the cart by the wall, and the way out opens on the west ledge."))]
    objs += [dialogs.two_part("hermit", 22, FLOOR + 0.75, "the hermit", "The hermit", (
        "That purple tree is bewitched: chop it and it springs up somewhere else.\n"
        "Its logs roll like crates - the cart takes them too."), look=ISPR + "speaker.svg")]
    kit.PALETTE.update(VALLEY)
    return objs


def loading_screen():
    return obj("Loading canvas", None, [{"type": "Canvas", "sortOrder": 9}], [
        obj("Loading screen", None, [kit.stretch(), kit.image("", "#0b0a14")], [
            obj("Text", None, [kit.rect((0.5, 0.5), (0, 60), (800, 80)), kit.text("Loading...", 48)]),
            obj("Slider", None, [kit.rect((0.5, 0.5), (0, -30), (600, 30)), kit.image("", "#333333"),
                                 {"type": "Slider", "fillRect": "@loadFill/RectTransform"}], [
                obj("Fill", None, [kit.stretch(), kit.image("", "#8e7cc3")], id="loadFill")], id="loadSlider")],
            id="loadingScreen", active=False)])


def main():
    kit.write_scene("Level1", level1())
    kit.write_scene("Level2", level2())


if __name__ == "__main__":
    main()
