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
    objs = [camera(-48, FLOOR + 4.5), *valley_backdrop(), *valley_land()]
    objs += [hero(-50, FLOOR + 0.8)]
    # Counters of this level: gold and silver, and the rubies of the gift platforms.
    objs += hud(["ScoreManager", "ScoreManager2", "ScoreManager4"], title="Level 1: Green Valley")
    # Trees at the start: chop them by tapping; their logs roll away.
    objs += [tree("Tree", -44, FLOOR, "Oak 1"), tree("Tree", -40.5, FLOOR, "Oak 2"),
             tree("Tree2", -36.5, FLOOR, "Pine 1"), tree("Tree2", -58, FLOOR, "Pine 2")]
    # Gold on the way, silver in the arena.
    objs += coin_row("Coin", -47, FLOOR + 0.6, 3, 1.2, "Gold start")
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
    return objs


def main():
    kit.write_scene("Level1", level1())


if __name__ == "__main__":
    main()
