#!/usr/bin/env python3
"""Writes the adventure levels: assets/scenes/Level1.json (scene 2), Level2.json
(scene 3) and Gameplay.json (loaded by name).

The places that the game's own code sends things to are fixed, so the land is built
around them:
  traps            (-11.29, 53.29) and (22.8, 58.3): two sky islands;
                   (90, 12.3): the high plateau in the east; (60, 0): the middle step
  the flag gate    (-3, 0): halfway up the arena tower; the flag stands on the slab above it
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


COUNTER_NAMES = {"score1": "Gold", "score2": "Silver", "score3": "Emeralds", "score4": "Rubies"}


def exit_flag(prefix, gate, next_label, next_method, words, next_target="@menu/main", stands=(0, 0),
              counters=()):
    """The level's end: a flag that a gate brings to its point; touching it opens the
    one-part dialog that ends the level. stands: where the flag itself stands from that
    point, so that it can stand on the land near a point the gate cannot change."""
    flag = obj("Exit flag", (gate["at"][0], HIDDEN), [gate["component"]], [
        dialogs.one_part(prefix, stands[0], stands[1], "Flag", "Level complete!", words, zone=(1.6, 1.8),
                         look=ISPR + "flag.svg", look_size=(0.8, 1.6), close=False,
                         order=dialogs.END_BOX_ORDER, summary=[(c, COUNTER_NAMES[c]) for c in counters],
                         extra_buttons=[
                             dialogs._button("Next", -130, next_label, next_target, next_method, "#27ae60", 240),
                             dialogs._button("Menu", 130, "Menu", "@menu/main", "Next0", "#c0392b", 240)])])
    return flag


def announce(o, id, message=""):
    """Makes a gated object heard and shown when it comes into place; returns its arrow
    for the level's screen (see with_ways)."""
    comp, sound, arrow = kit.arrival(id, message)
    o.setdefault("components", []).append(comp)
    o.setdefault("children", []).append(sound)
    return arrow


def with_ways(objs, ways):
    """Puts the arrows of the announced objects on the level's screen."""
    next(o for o in objs if o.get("id") == "hud")["children"].extend(ways)
    return objs


def sky_portal(name, at, follower):
    """A portal that appears where a collector's follower goes; stepping in sends the
    hero up to the sky islands."""
    return obj(name, (at[0], HIDDEN), [follower], [thing("Traps/Portal", "Portal", 0, 0)])

FLOOR = -14  # the valley floor, under the hero's and the gates' random squares
HERO_START = (-51, FLOOR + 0.8)
SILVER_DONE = "The flag is up: climb the tower, it waits halfway up!"
# The slab the exit flag stands on, above the gate's point (-3, 0): Tower 16 (-3.5, 2).
FLAG_STANDS = (0.4, 2.8)
PORTAL_OPEN = "The basket is full: a portal to the sky opened on the ledge west of the arena!"


# The arena tower winds up from the floor to near the top of the hero's square, one
# step (1.4) at a time, four units sideways: (x, top) of each slab.
# The arena tower winds up from the floor to near the top of the hero's square. A stick
# push lifts the hero a little more than a unit while it travels about three, so the
# slabs rise TOWER_RISE and stand TOWER_DX apart, each reaching over its neighbour's end:
# a hop that falls short drops the hero back onto the slab it left. At each end of the
# arena the climb turns on a slab beyond the row's end, and the next row starts far
# enough along that no slab hangs low over the one beneath it, where the hero's head
# would stop its hop.
TOWER_DX = 3.0
TOWER_RISE = 1.0
TOWER_W = 3.4
TOWER_TOP = 15.4
TOWER_ROW_EAST = [-10 + TOWER_DX * k for k in range(9)]           # -10 ... 14
TOWER_ROW_WEST = [11.5 - TOWER_DX * k for k in range(8)]          # 11.5 ... -9.5


def tower_x():
    rows = [TOWER_ROW_EAST + [17], TOWER_ROW_WEST + [-12.5], TOWER_ROW_EAST[1:] + [17], TOWER_ROW_WEST]
    n = int((TOWER_TOP - FLOOR) / TOWER_RISE + 1e-6)
    return [x for row in rows for x in row][:n]


TOWER_X = tower_x()
TOWER_TURNS = (17, -12.5)


def tower_slabs():
    """The tower's slabs; a turn's slab reaches back toward the next row, so that the hop
    across is no longer than the others, and a post at its outer end stops a hero that
    runs on instead of turning."""
    out = []
    for i, (x, y) in enumerate(TOWER):
        if x not in TOWER_TURNS:
            out.append(platform(f"Tower {i + 1}", x, y, TOWER_W))
            continue
        side = 1 if x > 0 else -1
        w = TOWER_W + 0.5
        out.append(platform(f"Tower {i + 1}", x - side * 0.25, y, w))
        out.append(obj(f"Tower {i + 1} post", (x - side * 0.25 + side * (w / 2 - 0.12), y + 1.3),
                       [sprite("", 0.24, 2.6, -3, tint=kit.PALETTE["wall"]), box(0.24, 2.6)]))
    return out
TOWER = [(x, FLOOR + TOWER_RISE * (i + 1)) for i, x in enumerate(TOWER_X)]


def valley_land():
    """Ground, walls, steps and ledges shared by the valley levels."""
    return [
        # The land's ends are cliffs too wide to see past: the camera follows the hero
        # without bounds, so beside a wall it shows rock, never the sky under the land.
        cliff("West wall", -62, -1, FLOOR - 8, 70),
        ground("Valley floor", -62, 50, FLOOR),
        # The middle step, at the height of the trap's (60, 0), and the eastern plateau
        # under (90, 12.3): solid down to the floor's bottom, so nothing walks in under
        # them and out of the world; the east wall closes the land from the same depth.
        ground("Middle step", 50, 76, -1, depth=-1 - (FLOOR - 8)),
        ground("East plateau", 76, 102, 11.3, depth=11.3 - (FLOOR - 8)),
        cliff("East wall", 102, 1, FLOOR - 8, 70),
        # Steps up to the middle step and the plateau.
        *zigzag("Steps to the middle", 44, 47.6, FLOOR + 1.4, 9, exit_x=50, walked_past=False),
        *zigzag("Steps to the plateau", 70.4, 73.8, -1 + 1.4, 9, exit_x=76, exit_gap=0, walked_past=False),
        # Above the plateau, a climb to the shop's ledge at (87.5, 22.5).
        *zigzag("Shop climb", 95, 91.6, 11.3 + 1.4, 7, exit_x=89.2),
        platform("Shop ledge", 87.5, 22.35, 3.4),
        # The arena tower: slabs 1.4 apart, winding up through the hero's square.
        *tower_slabs(),
        # West of the arena: up to the followers' ledge at (-19.94, 1.976).
        *zigzag("West climb", -30.5, -26.6, FLOOR + 1.4, 10, exit_x=-21.94),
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
    objs = [camera(*HERO_START), *valley_backdrop(), *valley_land()]
    objs += [hero(*HERO_START), out_of_world(FLOOR)]
    # Counters of this level: gold and silver, and the rubies of the gift platforms.
    objs += hud(["ScoreManager", "ScoreManager2", "ScoreManager4"], title="Level 1: Green Valley",
                goal_line=goal("@score2/ScoreManager2", "Silver coins", 12, SILVER_DONE), extra=[shop_button()])
    # Trees at the start: chop them by tapping; their logs roll away.
    objs += [tree("Tree", -43, FLOOR, "Oak 1"), tree("Tree", -40, FLOOR, "Oak 2"),
             tree("Tree2", -36.5, FLOOR, "Pine 1"), tree("Tree2", -58, FLOOR, "Pine 2")]
    # Gold on the way, silver in the arena.
    # Up at the hero's head, so that the gem and the ladder roll under them.
    objs += coin_row("Coin", -44.5, FLOOR + 1.0, 3, 1.2, "Gold start")
    objs += coin_arc("Coin", -24, FLOOR + 1.0, 5, 5, 0.6, "Gold west")
    objs += [coin("Coin1", x, y + 0.8, f"Silver tower {i + 1}") for i, (x, y) in enumerate(TOWER[1::2])]
    stones = {o["name"]: o["position"] for o in objs if o.get("name", "").startswith("West climb ")}
    objs += [coin("Coin1", stones[f"West climb {k}"][0], stones[f"West climb {k}"][1] + kit.ZZ_DEPTH / 2 + 0.8,
                  f"Silver west climb {k}") for k in (4, 7, 10)]
    objs += coin_row("Coin", 20, FLOOR + 1.0, 6, 1.5, "Gold east floor")
    objs += coin_row("Coin", 55, -1 + 0.6, 4, 1.5, "Gold middle step")
    objs += [coin("Coin", x, y + 0.8, f"Gold tower {i + 1}") for i, (x, y) in enumerate(TOWER[2::4])]
    objs += coin_row("Coin1", 80, 11.3 + 0.6, 3, 1.5, "Silver plateau")
    objs += coin_arc("Coin", -11.29, 52.3 + 0.6, 5, 6, 1.2, "Gold sky west")
    objs += coin_arc("Coin1", 22.8, 57.3 + 0.6, 3, 4, 1.0, "Silver sky east")
    # Gates: gift platforms fly into the arena when gold and silver reach their marks.
    gifts = [
        obj("Gift platform 1", (-30, -40), [{"type": "Change1", "ScoreManager": "@score1", "ScoreManager2": "@score2"}],
            template=ITEMS + "GiftPlatform"),
        obj("Gift platform 2", (-26, -40), [{"type": "Change3", "ScoreManager": "@score1", "ScoreManager2": "@score2"}],
            template=ITEMS + "GiftPlatform"),
    ]
    ways = [announce(g, f"gift{i + 1}", "A gift platform flew into the arena!") for i, g in enumerate(gifts)]
    objs += gifts
    objs += [obj("Firefly", (0, 0), template=ITEMS + "Firefly"), obj("Firefly 2", (0, 0), template=ITEMS + "Firefly")]
    # The quest: push the ladder and the star gem into the basket; a portal to the sky
    # islands then opens on the ledge west of the arena.
    portal = sky_portal("Sky portal", (-19.94, 1.976), {"type": "we1", "ool": "@questBasket"})
    ways.append(announce(portal, "portal", PORTAL_OPEN))
    objs += [obj("Quest basket", (-34, FLOOR + 0.5), template=ITEMS + "QuestBasket", id="questBasket"),
             obj("Ladder", (-38.5, FLOOR + 0.6), template=ITEMS + "Ladder"),
             # Hop over it with the stick's push, then roll it east.
             obj("Star gem", (-59.5, FLOOR + 0.3), template=ITEMS + "CoolGem"),
             portal]
    # The end: twelve silver coins bring the flag to the tower, halfway up.
    flag = exit_flag("exit", {"at": (-3, 0), "component": {"type": "Change2", "ScoreManager": "@score1",
                                                           "ScoreManager2": "@score2"}},
                     "Next level", "Next3", "You found the way up to the flag. On to the caves!",
                     stands=FLAG_STANDS, counters=("score1", "score2", "score4"))
    ways.append(announce(flag, "flag"))  # the goal line says it already
    objs += [flag]
    # The shop on the high ledge of the plateau.
    objs += [obj("Shop prize", (87.5, HIDDEN), [{"type": "change", "ScoreManager": "@score1",
                                                   "ScoreManager2": "@score2"}], template=ITEMS + "ShopPrize",
                 id="shopPrize")]
    objs += door_to_the_steps()
    objs += level1_life()
    objs += [dialogs.two_part("guide", -46.5, FLOOR + 0.75, "the old man", "The old man", [
        "Welcome to the valley! Walk with the stick, and push it up to jump onto a ledge.\n"
        "<color=#cfd8e3>Twelve silver coins</color> bring the flag to a ledge halfway up the arena's tower.",
        "Tap a tree to chop it. Push the ladder and the star gem into the basket by the wall: "
        "a portal to the sky opens."])]
    return with_ways(objs, ways)


CAVE = {"dirt": "#3b3355", "grass": "#8e7cc3", "slab": "#4a4169", "edge": "#b39ddb", "wall": "#2a2440",
        "stone": "#221d36"}
VALLEY = dict(kit.PALETTE)


def cave_backdrop():
    # Crystal clusters grow on the rocks behind the floor, dull and tall, so they never
    # pass for the emeralds to collect.
    out = [deco(f"Crystal {i}", ISPR + "cave_crystals.svg", x, FLOOR + 1.1, 2.6, 2.2, -9, "#ffffffaa") for i, x in
           enumerate([-52, -33, -20, -6, 12, 26, 44])]
    out += [deco(f"Crystal {i + 7}", ISPR + "cave_crystals.svg", x, y, 2.6, 2.2, -9, "#ffffff88") for i, (x, y) in
            enumerate([(62, -1 + 1.1), (84, 11.3 + 1.1), (96, 11.3 + 1.1)])]
    out += [deco(f"Rock {i}", ISPR + "hill.svg", x, FLOOR + 2.4, 14, 5.6, -10, "#4a3f6b") for i, x in
            enumerate(range(-60, 100, 11))]
    out += [deco(f"Stalactite {i}", "", x, 24, 0.8, 6, -9, "#2a2440") for i, x in enumerate(range(-58, 100, 9))]
    out += [deco("Cave roof", "", 20, 30, 170, 6, -9, "#241f38")]
    return out


def fortress_backdrop():
    """Keeps of coursed stone behind a battlemented curtain wall, the wall drawn in
    segments so that its stones keep their shape."""
    out = [deco(f"Keep {i}", ISPR + "keep.svg", x, FLOOR + 6, 5, 12, -10) for i, x in enumerate(range(-56, 100, 16))]
    out += [deco(f"Curtain wall {i}", ISPR + "curtain_wall.svg", x, FLOOR + 2.5, 10, 5, -9)
            for i, x in enumerate(range(-60, 110, 10))]
    return out


def level2():
    kit.PALETTE.update(CAVE)
    objs = [camera(*HERO_START, background="#1e1b2e"), *cave_backdrop(), *valley_land()]
    objs += [hero(*HERO_START), out_of_world(FLOOR)]
    objs += hud(["ScoreManager3", "ScoreManager4"], title="Level 2: Crystal Caves",
                goal_line=goal("@boxCollector/cool2", "Crates in the cart", 3,
                               "The way out is open: go to the west ledge!", field="b"))
    objs += [obj("Loader", None, [{"type": "loading", "loadLevel": "Gameplay", "slider": "@loadSlider/Slider",
                                   "loadingScreen": "@loadingScreen"}], id="loader"),
             loading_screen()]
    # Emeralds feed the third counter: three of them bring a gift platform into the cave.
    objs += [coin("Coin2", x, FLOOR + 1.0, f"Emerald {i + 1}") for i, x in enumerate([-45, -42, -39, -12, 6, 24])]
    objs += [coin("Coin2", x, y + 0.8, f"Emerald tower {i + 1}") for i, (x, y) in enumerate(TOWER[3::5])]
    objs += coin_row("Coin3", 20, FLOOR + 1.0, 4, 1.5, "Ruby floor")
    objs += [coin("Coin3", x, y + 0.8, f"Ruby tower {i + 1}") for i, (x, y) in enumerate(TOWER[1::3])]
    objs += [coin("Coin3", 55 + 1.5 * i, -1 + 0.6, f"Ruby step {i + 1}", value=2) for i in range(4)]
    gift = obj("Gift platform", (-30, HIDDEN), [{"type": "Change4", "ScoreManager3": "@score3"}],
               template=ITEMS + "GiftPlatform")
    ways = [announce(gift, "gift", "Three emeralds: a platform of rubies flew into the cave!")]
    objs += [gift]
    # Trees: the magic one falls again wherever it lands.
    objs += [tree("Tree", -55, FLOOR, "Crystal oak"), tree("Tree2", -57.5, FLOOR, "Cave pine"),
             tree("Tree3", -41, FLOOR, "Magic tree")]
    # Three crates (or logs) in the cart bring the exit flag to the west ledge.
    objs += [obj("Box collector", (-35, FLOOR + 0.5), template=ITEMS + "BoxCollector", id="boxCollector")]
    objs += [obj(f"Crate {i + 1}", (x, FLOOR + 0.35), template=ITEMS + "Box") for i, x in enumerate([-44, 28, 33])]
    flag = exit_flag("exit", {"at": (-19.94, 1.976), "component": {"type": "we2", "ool": "@boxCollector"}},
                     "On to the fortress", "Load", "The cart is full and the way out is open.",
                     next_target="@loader/loading", counters=("score3", "score4"))
    ways.append(announce(flag, "flag"))
    objs += [flag]
    objs += [obj("Firefly", (0, 0), template=ITEMS + "Firefly")]
    objs += door_to_the_steps()
    objs += level2_life()
    objs += [dialogs.one_part("miner", -46.5, FLOOR + 0.75, "the miner", "The miner", [
        "Mind your step down here.\n<color=#2ecc71>Three emeralds</color> call a platform of rubies.",
        "Push <b>three crates</b> or logs into the cart by the wall, and the way out opens on the west ledge."])]
    objs += [dialogs.two_part("hermit", 22, FLOOR + 0.75, "the hermit", "The hermit", (
        "That purple tree is bewitched: chop it and it springs up somewhere else.\n"
        "Its logs roll like crates - the cart takes them too."), look=ISPR + "hermit.svg")]
    kit.PALETTE.update(VALLEY)
    return with_ways(objs, ways)


def door_to_the_steps():
    """The door in a stone gate that opens on the way to the middle step's stairs."""
    return [deco("Gate to the steps", ISPR + "gatehouse.svg", 41.5, FLOOR + 1.3, 2.4, 2.6, 1),
            dialogs.door("Door to the steps", 41.5, FLOOR)]


def loading_screen():
    return obj("Loading canvas", None, [{"type": "Canvas", "sortOrder": 40}], [
        obj("Loading screen", None, [kit.stretch(), kit.image("", "#0b0a14")], [
            obj("Text", None, [kit.rect((0.5, 0.5), (0, 60), (800, 80)), kit.text("Loading...", 48)]),
            obj("Slider", None, [kit.rect((0.5, 0.5), (0, -30), (600, 30)), kit.image("", "#333333"),
                                 {"type": "Slider", "fillRect": "@loadFill/RectTransform"}], [
                obj("Fill", None, [kit.stretch(), kit.image("", "#8e7cc3")], id="loadFill")], id="loadSlider")],
            id="loadingScreen", active=False)])


def level1_life():
    """The valley's creatures, hazards, traps and weapons."""
    return [
        orientation(),
        thing("Weapons/Sword", "Sword", -53.5, FLOOR + 0.4),
        thing("Weapons/Axe", "Axe", TOWER[5][0], TOWER[5][1] + 0.45),
        thing("Creatures/Deer", "Deer", -57, FLOOR + 0.35),
        thing("Creatures/Rabbit", "Rabbit", -37.5, FLOOR + 0.35),
        *slime("Slime west", -20, FLOOR, "markSlimeW"),
        *slime("Slime east", 27, FLOOR, "markSlimeE"),
        *slime("Slime of the plateau", 84, 11.3, "markSlimeP"),
        *slime2("Purple slime", 97, 11.3, "markSlime2"),
        thing("Creatures/Walker", "Walker", 18, FLOOR + 0.45),
        thing("Creatures/Walker2", "Walker of the step", 53, -1 + 0.45),
        thing("Creatures/Crawler", "Crawler", 48.8, FLOOR + 3),
        thing("Hazards/Spikes", "Spikes west", -16.5, FLOOR + 0.17),
        thing("Hazards/Spikes", "Spikes east", 33, FLOOR + 0.17),
        thing("Hazards/Spikes", "Spikes on the tower", TOWER[12][0] + 0.9, TOWER[12][1] + 0.17),
        thing("Hazards/HealSpot", "Healing spring", -35.5, FLOOR + 0.35),
        thing("Hazards/HealSpot", "Healing spring of the sky", -8, 52.3 + 0.35),
        thing("Hazards/Warp", "Warp", 16, FLOOR + 0.5),
        thing("Hazards/Slider", "Slider", 36.5, FLOOR + 0.35),
        *saw("Saw", 8, FLOOR + 3.2, "markSaw"),
        thing("Hazards/Device", "Device", 39.5, FLOOR + 0.4),
        thing("Traps/Portal4", "Three-way portal", 38, FLOOR + 0.55),
        thing("Traps/Trapdoor", "Sky trapdoor", 98, 11.3 + 0.55),
        thing("Traps/Gate", "Gate down (west island)", -15, 52.3 + 0.55),
        thing("Traps/Gate", "Gate down (east island)", 26, 57.3 + 0.55),
        thing("Creatures/Lift", "Lift", 80, 11.3 + 0.13),
        *mover("Moving platform", 61, 3.5, "markMover"),
        thing("Spawners/HealDrop", "Healing chute", 58, -1 + 0.5),
        thing("Spawners/ArrowTurret", "Arrow turret", 100.5, 11.3 + 0.5),
        thing("Hero/Health2", "Spare health", -60, FLOOR + 3),
        obj("Weapon rack", (-49.5, FLOOR + 0.55), [sprite(ISPR + "weapon_rack.svg", 1.2, 1.1, -1), {"type": "targ2"}]),
    ]


def level2_life():
    """The caves' creatures, hazards, spawners and the crossbow with its targets."""
    return [
        orientation(),
        thing("Weapons/Crossbow", "Crossbow", -48.5, FLOOR + 0.25),
        thing("Weapons/Target", "Target 1", -14, FLOOR + 2.2),
        thing("Weapons/Target", "Target 2", TOWER[8][0], TOWER[8][1] + 1.6),
        thing("Weapons/GoldenCrossbow", "Golden crossbow", TOWER[16][0], TOWER[16][1] + 0.25),
        thing("Spawners/ArrowPipe", "Arrow pipe", 31, FLOOR + 0.5),
        thing("Spawners/CrateDrop", "Crate chute", -37.5, FLOOR + 0.5),
        thing("Creatures/Builder", "Builder", 52, -1 + 0.5),
        building("Miners' hut", 66, -1),
        *slime("Cave slime", -8, FLOOR, "markSlimeC"),
        *slime("Slime of the step", 60, -1, "markSlimeS"),
        thing("Creatures/Walker2", "Cave walker", 20, FLOOR + 0.45),
        thing("Creatures/Crawler", "Crawler", 48.8, FLOOR + 3),
        thing("Creatures/Rabbit", "Cave rabbit", -56, FLOOR + 0.35),
        thing("Hazards/Spikes", "Spikes 1", -17, FLOOR + 0.17),
        thing("Hazards/Spikes", "Spikes 2", 12, FLOOR + 0.17),
        thing("Hazards/Spikes", "Spikes 3", 37, FLOOR + 0.17),
        thing("Hazards/HealSpot", "Healing crystal", -49.5, FLOOR + 0.35),
        thing("Hazards/HealSpot", "Healing crystal 2", 90, 11.3 + 0.35),
        thing("Hazards/Warp", "Warp", 4, FLOOR + 0.5),
        thing("Hazards/Device", "Device", 39.5, FLOOR + 0.4),
        *saw("Saw", -2, FLOOR + 3.5, "markSaw"),
        thing("Creatures/Lift", "Lift", 80, 11.3 + 0.13),
        *mover("Moving platform", 61, 4.5, "markMover"),
    ]


def gameplay():
    """The fortress: a bit of everything, with all four counters."""
    objs = [camera(*HERO_START, background="#f6c28b"), *valley_backdrop()[-10:], *fortress_backdrop(),
            *valley_land()]
    objs += [hero(*HERO_START), out_of_world(FLOOR)]
    objs += hud(["ScoreManager", "ScoreManager2", "ScoreManager3", "ScoreManager4"], title="The Fortress",
                goal_line=goal("@score2/ScoreManager2", "Silver coins", 12, SILVER_DONE), extra=[shop_button()])
    objs += [orientation()]
    objs += coin_row("Coin", -46, FLOOR + 1.0, 5, 1.2, "Gold start")
    objs += [coin("Coin1", x, y + 0.8, f"Silver tower {i + 1}") for i, (x, y) in enumerate(TOWER[0::2])]
    objs += [coin("Coin", x, y + 0.8, f"Gold tower {i + 1}") for i, (x, y) in enumerate(TOWER[1::2])]
    objs += [coin("Coin2", x, FLOOR + 1.0, f"Emerald {i + 1}") for i, x in enumerate([-38, -24, 22, 27, 32])]
    objs += [coin("Coin3", 55 + 1.5 * i, -1 + 0.6, f"Ruby step {i + 1}") for i in range(4)]
    objs += coin_row("Coin1", 80, 11.3 + 0.6, 3, 1.5, "Silver plateau")
    objs += coin_arc("Coin", -11.29, 52.3 + 0.6, 5, 6, 1.2, "Gold sky west")
    objs += coin_arc("Coin1", 22.8, 57.3 + 0.6, 3, 4, 1.0, "Silver sky east")
    gates = [("Change1", {"ScoreManager": "@score1", "ScoreManager2": "@score2"}),
             ("Change3", {"ScoreManager": "@score1", "ScoreManager2": "@score2"}),
             ("Change4", {"ScoreManager3": "@score3"})]
    gifts = [obj(f"Gift platform {i + 1}", (-30 + 3 * i, HIDDEN), [dict({"type": t}, **refs)],
                 template=ITEMS + "GiftPlatform") for i, (t, refs) in enumerate(gates)]
    ways = [announce(g, f"gift{i + 1}", "A gift platform flew into the courtyard!") for i, g in enumerate(gifts)]
    objs += gifts
    objs += [obj("Shop prize", (87.5, HIDDEN), [{"type": "change", "ScoreManager": "@score1",
                                                   "ScoreManager2": "@score2"}], template=ITEMS + "ShopPrize",
                 id="shopPrize")]
    objs += [tree("Tree", -43, FLOOR, "Oak"), tree("Tree2", -40, FLOOR, "Pine"), tree("Tree3", -22, FLOOR, "Magic tree")]
    portal = sky_portal("Sky portal", (-19.94, 1.976), {"type": "we1", "ool": "@questBasket"})
    ways.append(announce(portal, "portal", PORTAL_OPEN))
    objs += [obj("Quest basket", (-34, FLOOR + 0.5), template=ITEMS + "QuestBasket", id="questBasket"),
             obj("Ladder", (-38.5, FLOOR + 0.6), template=ITEMS + "Ladder"),
             obj("Star gem", (-59.5, FLOOR + 0.3), template=ITEMS + "CoolGem"),
             portal]
    bridge = obj("Bridge", (-19.94, HIDDEN), [{"type": "we2", "ool": "@boxCollector"}], template=ITEMS + "Bridge")
    ways.append(announce(bridge, "bridge", "Three crates in the cart: the bridge is down on the west ledge!"))
    objs += [obj("Box collector", (28, FLOOR + 0.5), template=ITEMS + "BoxCollector", id="boxCollector"),
             obj("Crate 1", (24, FLOOR + 0.35), template=ITEMS + "Box"),
             bridge]
    flag = exit_flag("exit", {"at": (-3, 0), "component": {"type": "Change2", "ScoreManager": "@score1",
                                                           "ScoreManager2": "@score2"}},
                     "Play level 1", "Next", "The fortress is yours!", stands=FLAG_STANDS,
                     counters=("score1", "score2", "score3", "score4"))
    ways.append(announce(flag, "flag"))
    objs += [flag]
    objs += [obj("Firefly", (0, 0), template=ITEMS + "Firefly")]
    objs += door_to_the_steps()
    objs += [dialogs.two_part("guide", -46.5, FLOOR + 0.75, "the captain", "The captain", [
        "Every coin counts here: <color=#ffd700>gold</color>, <color=#cfd8e3>silver</color>, "
        "<color=#2ecc71>emerald</color> and <color=#e74c3c>ruby</color>.",
        "Find both sword pieces to unlock the knight's blade. Twelve silver coins raise the flag."],
        look=ISPR + "captain.svg")]
    objs += [dialogs.one_part("board", 19, FLOOR + 0.75, "Notice board", "Notice", (
        "Crates go in the cart by the gate. Three of them lower the bridge on the west ledge."),
        look=ISPR + "shop.svg", look_size=(1.6, 1.2))]
    objs += [
        thing("Weapons/SwordPiece", "Sword piece", -28, FLOOR + 0.4),
        thing("Weapons/SwordPiece", "Sword piece 2", TOWER[10][0], TOWER[10][1] + 0.45, tag="sword2"),
        thing("Weapons/Sword", "Knight's blade", 5, 60, tag="we44"),
        thing("Weapons/Crossbow", "Crossbow", 58, -1 + 0.25),
        thing("Weapons/Target", "Target", 66, 2.2),
        thing("Spawners/ArrowPipe", "Arrow pipe", 73, -1 + 0.5, [{"type": "Spawner", "t": 0}]),
        thing("Spawners/CrateDrop", "Crate chute", 31.5, FLOOR + 0.5),
        *slime("Slime", -15, FLOOR, "markSlime"),
        *slime2("Purple slime", 97, 11.3, "markSlime2"),
        thing("Creatures/Walker", "Walker", 12, FLOOR + 0.45),
        thing("Creatures/Deer", "Deer", -57, FLOOR + 0.35),
        thing("Hazards/Spikes", "Spikes", 35, FLOOR + 0.17),
        thing("Hazards/HealSpot", "Healing spring", -36, FLOOR + 0.35),
        thing("Traps/Portal4", "Three-way portal", 38, FLOOR + 0.55),
        thing("Traps/Gate", "Gate down (west island)", -15, 52.3 + 0.55),
        thing("Traps/Gate", "Gate down (east island)", 26, 57.3 + 0.55),
        thing("Traps/Trapdoor", "Sky trapdoor", 98, 11.3 + 0.55),
    ]
    return with_ways(objs, ways)


def main():
    kit.write_scene("Level1", level1())
    kit.write_scene("Level2", level2())
    kit.write_scene("Gameplay", gameplay())


if __name__ == "__main__":
    main()
