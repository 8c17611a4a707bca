#!/usr/bin/env python3
"""Counts how the hops of a climb end, as a first-time player makes them: from every
slab of a climb, the stick pushed toward the next slab at a few angles for a few
lengths of time. Each hop ends up (on a later slab, or on the ledge above the slab it
left), stayed (on the slab it left) or down (anywhere lower). --table prints the ends
of each angle and push length, slab by slab.

    python3 assets/levels/measure_hops.py [PREFIX] [--table] [--assets DIR] [--game-sim PATH]

PREFIX names the climb's slabs in Level1 ("Tower ", "West climb ", "Steps to the middle ",
"Steps to the plateau ", "Shop climb "; default "Tower "). Needs a built game-sim."""
import argparse
import json
import math
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
ANGLES = (30, 45, 60, 75)      # degrees above the horizontal
HOLDS = (20, 35, 50, 70)       # frames of 1/60 s
HALF_HEIGHT = 0.635            # the hero's pivot above its feet


def slabs_of(prefix, assets):
    scene = json.load(open(os.path.join(assets, "scenes", "Level1.json")))
    out = {}
    for o in scene["objects"]:
        n = o.get("name", "")
        if n.startswith(prefix) and n[len(prefix):].isdigit():
            size = next(c for c in o["components"] if c["type"] == "BoxCollider2D")["size"]
            out[int(n[len(prefix):])] = (o["position"][0], o["position"][1] + size[1] / 2, size[0])
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("prefix", nargs="?", default="Tower ")
    ap.add_argument("--assets", default=ASSETS, help="the assets folder to load (default: this one)")
    ap.add_argument("--table", action="store_true", help="also each angle and push length's ends")
    ap.add_argument("--game-sim", default=os.path.join(os.path.dirname(ASSETS), "build/apps/game-sim/game-sim"))
    a = ap.parse_args()
    slabs = slabs_of(a.prefix, a.assets)
    order = sorted(slabs)
    lines = ["scene Level1", "dt 0.0166667", "frames 30"]
    trials = []
    for i in order[:-1]:
        x, top, _ = slabs[i]
        side = 1 if slabs[i + 1][0] > x else -1
        for ang in ANGLES:
            for hold in HOLDS:
                dx, dy = 110 * math.cos(math.radians(ang)) * side, 110 * math.sin(math.radians(ang))
                # Full health each time: only the land is measured.
                lines += ["set Hero/HUD/HealthBar/HealthBar.fill 1", f"move Hero {x} {top + 0.7}", "frames 40",
                          "pointer down 160 560", f"pointer move {160 + dx:.0f} {560 - dy:.0f}", f"frames {hold}",
                          "pointer up 160 560", "frames 90", "get Hero/Transform.position.x",
                          "get Hero/Transform.position.y"]
                trials.append((i, ang, hold))
    with tempfile.NamedTemporaryFile("w", suffix=".sim", delete=False) as f:
        f.write("\n".join(lines) + "\n")
    try:
        out = subprocess.run([a.game_sim, "--assets", a.assets, f.name], capture_output=True, text=True).stdout
    finally:
        os.unlink(f.name)
    vals = [float(l.split("=")[1]) for l in out.splitlines() if l.startswith("Hero/Transform")]

    def where(px, py):
        for j, (x, top, w) in slabs.items():
            if abs(px - x) <= w / 2 + 0.35 and abs(py - (top + HALF_HEIGHT)) < 0.3:
                return j
        return None

    counts = {"up": 0, "stayed": 0, "down": 0}
    table = {}
    for k, (i, ang, hold) in enumerate(trials):
        j = where(vals[2 * k], vals[2 * k + 1])
        if j is not None:
            end = "up" if j > i else "stayed" if j == i else "down"
        else:
            # Off the climb's slabs: on the ledge it leads to, or on the floor below.
            rise = vals[2 * k + 1] - HALF_HEIGHT - slabs[i][1]
            end = "up" if rise > 0.3 else "down" if rise < -0.3 else "stayed"
        counts[end] += 1
        table.setdefault((ang, hold), []).append(end[0])
    n = len(trials)
    print(f"{a.prefix.strip()}: {n} hops: " + ", ".join(f"{k} {v} ({100 * v / n:.0f}%)" for k, v in counts.items()))
    if a.table:
        for (ang, hold), ends in sorted(table.items()):
            print(f"  {ang:2d} degrees, {hold:2d} frames: {''.join(ends)}")


if __name__ == "__main__":
    main()
