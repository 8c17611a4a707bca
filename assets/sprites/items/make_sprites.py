#!/usr/bin/env python3
"""Writes the sprites of coins, trees, dialogs, doors and gated objects as SVG text
next to this script. Run it again after changing a drawing; the game loads the SVGs."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def svg(name, w, h, body):
    with open(os.path.join(HERE, name + ".svg"), "w") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n')
        f.write(body.strip() + "\n</svg>\n")


# ---- coins: one colour per counter, so a player sees which counter a coin feeds ----
def coin(name, rim, face, shine, mark):
    svg(name, 60, 60, f"""
<circle cx="30" cy="30" r="27" fill="{rim}"/>
<circle cx="30" cy="30" r="20" fill="{face}"/>
<path d="M17 22 q6 -9 16 -9" stroke="{shine}" stroke-width="4" fill="none" stroke-linecap="round"/>
{mark}
""")


coin("coin", "#b8860b", "#ffd700", "#fff6b0",
     '<text x="30" y="38" font-family="DejaVu Sans" font-size="22" font-weight="bold" fill="#b8860b" text-anchor="middle">1</text>')
coin("coin1", "#5a6b7d", "#cfd8e3", "#ffffff",
     '<polygon points="30,16 34,27 45,27 36,34 40,45 30,38 20,45 24,34 15,27 26,27" fill="#5a6b7d"/>')
svg("coin2", 60, 60, """
<polygon points="30,3 55,22 45,56 15,56 5,22" fill="#1e8449"/>
<polygon points="30,10 48,24 40,50 20,50 12,24" fill="#2ecc71"/>
<polygon points="30,10 40,24 30,50 20,24" fill="#82e0aa"/>
""")
svg("coin3", 60, 60, """
<polygon points="30,4 52,20 52,40 30,56 8,40 8,20" fill="#922b21"/>
<polygon points="30,11 45,23 45,37 30,49 15,37 15,23" fill="#e74c3c"/>
<polygon points="30,11 38,23 30,30 22,23" fill="#f5b7b1"/>
""")

# ---- trees: standing, felled, and the dropped piece ----
svg("tree", 160, 260, """
<rect x="66" y="140" width="28" height="118" fill="#7b4a21" stroke="#4a2c12" stroke-width="3"/>
<circle cx="80" cy="80" r="62" fill="#2e8b3e" stroke="#1d5e28" stroke-width="4"/>
<circle cx="48" cy="110" r="38" fill="#32a046" stroke="#1d5e28" stroke-width="4"/>
<circle cx="112" cy="110" r="38" fill="#32a046" stroke="#1d5e28" stroke-width="4"/>
<circle cx="60" cy="62" r="10" fill="#5cc46d"/>
""")
svg("tree2", 140, 260, """
<rect x="58" y="190" width="24" height="68" fill="#6d4019" stroke="#40240c" stroke-width="3"/>
<polygon points="70,6 128,110 12,110" fill="#1f6f4a" stroke="#12442c" stroke-width="4"/>
<polygon points="70,60 134,160 6,160" fill="#237a52" stroke="#12442c" stroke-width="4"/>
<polygon points="70,110 138,200 2,200" fill="#278a5c" stroke="#12442c" stroke-width="4"/>
""")
svg("tree3", 160, 260, """
<rect x="68" y="140" width="24" height="118" fill="#5d3b6e" stroke="#37204a" stroke-width="3"/>
<circle cx="80" cy="86" r="66" fill="#8e44ad" stroke="#5b2c6f" stroke-width="4"/>
<circle cx="56" cy="64" r="9" fill="#f9e79f"/>
<circle cx="104" cy="96" r="7" fill="#f9e79f"/>
<circle cx="80" cy="118" r="6" fill="#f9e79f"/>
""")
# The felled tree keeps the standing tree's drawing size and is centred where the
# standing collider ended, so the stump stands in the upper half of the same canvas.
svg("stump", 160, 260, """
<rect x="64" y="78" width="32" height="52" fill="#7b4a21" stroke="#4a2c12" stroke-width="3"/>
<ellipse cx="80" cy="80" rx="16" ry="6" fill="#d9a66b" stroke="#4a2c12" stroke-width="3"/>
<path d="M44 130 q36 -14 72 0" fill="#3f7d2c"/>
<polygon points="96,112 140,96 146,106 100,124" fill="#8b5a2b" stroke="#4a2c12" stroke-width="2"/>
""")
svg("log", 90, 40, """
<rect x="10" y="6" width="70" height="28" rx="6" fill="#8b5a2b" stroke="#4a2c12" stroke-width="3"/>
<ellipse cx="78" cy="20" rx="8" ry="13" fill="#d9a66b" stroke="#4a2c12" stroke-width="3"/>
<ellipse cx="78" cy="20" rx="3" ry="5" fill="#8b5a2b"/>
""")

# ---- dialogs: the speakers and the prompt over their heads ----
svg("speaker", 90, 150, """
<rect x="22" y="62" width="46" height="70" rx="10" fill="#8e6bb8" stroke="#4d3366" stroke-width="3"/>
<circle cx="45" cy="40" r="22" fill="#f2c9a0" stroke="#9a6b45" stroke-width="3"/>
<path d="M22 34 q23 -30 46 0 l-4 -14 q-19 -14 -38 0 z" fill="#dcdcdc"/>
<path d="M30 52 q15 22 30 0" fill="#eeeeee"/>
<circle cx="37" cy="38" r="3" fill="#222"/><circle cx="53" cy="38" r="3" fill="#222"/>
<rect x="26" y="130" width="14" height="18" fill="#3b2a1a"/><rect x="50" y="130" width="14" height="18" fill="#3b2a1a"/>
""")
svg("speaker2", 90, 150, """
<rect x="22" y="62" width="46" height="70" rx="10" fill="#d35400" stroke="#7e3200" stroke-width="3"/>
<circle cx="45" cy="40" r="22" fill="#c68b59" stroke="#7d5432" stroke-width="3"/>
<path d="M20 30 h50 l-8 -18 h-34 z" fill="#2c3e50"/>
<circle cx="37" cy="40" r="3" fill="#222"/><circle cx="53" cy="40" r="3" fill="#222"/>
<path d="M36 50 q9 7 18 0" stroke="#5a2d0c" stroke-width="3" fill="none"/>
<rect x="26" y="130" width="14" height="18" fill="#3b2a1a"/><rect x="50" y="130" width="14" height="18" fill="#3b2a1a"/>
""")
svg("prompt", 70, 70, """
<path d="M8 8 h54 v40 h-22 l-10 14 l-2 -14 h-20 z" fill="#ffffff" stroke="#333333" stroke-width="3"/>
<text x="35" y="40" font-family="DejaVu Sans" font-size="30" font-weight="bold" fill="#c0392b" text-anchor="middle">!</text>
""")

# ---- doors ----
svg("door_closed", 100, 160, """
<rect x="4" y="4" width="92" height="156" rx="46" fill="#6e6e6e" stroke="#3d3d3d" stroke-width="4"/>
<rect x="16" y="18" width="68" height="142" rx="34" fill="#8b5a2b" stroke="#4a2c12" stroke-width="4"/>
<line x1="50" y1="20" x2="50" y2="158" stroke="#4a2c12" stroke-width="3"/>
<circle cx="64" cy="96" r="5" fill="#f1c40f"/>
""")
svg("door_open", 100, 160, """
<rect x="4" y="4" width="92" height="156" rx="46" fill="#6e6e6e" stroke="#3d3d3d" stroke-width="4"/>
<rect x="16" y="18" width="68" height="142" rx="34" fill="#1b1b2f"/>
<polygon points="16,40 34,30 34,160 16,160" fill="#8b5a2b" stroke="#4a2c12" stroke-width="3"/>
<circle cx="50" cy="110" r="16" fill="#f7dc6f" opacity="0.7"/>
""")

# ---- collected things and what the gates and collectors move into place ----
svg("ladder", 50, 120, """
<rect x="6" y="2" width="8" height="116" fill="#a0662b"/><rect x="36" y="2" width="8" height="116" fill="#a0662b"/>
<rect x="6" y="14" width="38" height="6" fill="#c68642"/><rect x="6" y="40" width="38" height="6" fill="#c68642"/>
<rect x="6" y="66" width="38" height="6" fill="#c68642"/><rect x="6" y="92" width="38" height="6" fill="#c68642"/>
""")
svg("cool", 60, 60, """
<polygon points="30,3 37,22 57,22 41,34 47,54 30,42 13,54 19,34 3,22 23,22" fill="#00bcd4" stroke="#006978" stroke-width="3"/>
<circle cx="30" cy="30" r="6" fill="#e0f7fa"/>
""")
svg("box", 60, 60, """
<rect x="3" y="3" width="54" height="54" fill="#c68642" stroke="#6d4019" stroke-width="4"/>
<line x1="6" y1="6" x2="54" y2="54" stroke="#6d4019" stroke-width="4"/>
<line x1="54" y1="6" x2="6" y2="54" stroke="#6d4019" stroke-width="4"/>
""")
svg("collector", 120, 70, """
<path d="M6 10 h108 l-12 56 h-84 z" fill="#7f8c8d" stroke="#2c3e50" stroke-width="4"/>
<rect x="2" y="4" width="116" height="10" fill="#95a5a6" stroke="#2c3e50" stroke-width="3"/>
<text x="60" y="50" font-family="DejaVu Sans" font-size="20" font-weight="bold" fill="#ecf0f1" text-anchor="middle">DROP</text>
""")
svg("flag", 80, 160, """
<rect x="8" y="4" width="8" height="154" fill="#7f8c8d"/>
<polygon points="16,8 76,26 16,46" fill="#e74c3c" stroke="#922b21" stroke-width="3"/>
<rect x="0" y="150" width="24" height="10" fill="#555"/>
""")
svg("treasure", 80, 60, """
<rect x="4" y="22" width="72" height="34" fill="#a0662b" stroke="#5b3a17" stroke-width="3"/>
<path d="M4 24 q36 -26 72 0" fill="#b97833" stroke="#5b3a17" stroke-width="3"/>
<rect x="6" y="26" width="68" height="5" fill="#f1c40f"/>
<rect x="34" y="30" width="12" height="12" fill="#f1c40f" stroke="#5b3a17" stroke-width="2"/>
""")
svg("bridge", 300, 40, """
<rect x="0" y="6" width="300" height="12" fill="#8b5a2b" stroke="#4a2c12" stroke-width="3"/>
""" + "".join(f'<rect x="{x}" y="4" width="22" height="32" fill="#a0662b" stroke="#4a2c12" stroke-width="2"/>' for x in range(4, 300, 30)))
svg("firefly", 40, 40, """
<circle cx="20" cy="20" r="18" fill="#fff59d" opacity="0.35"/>
<circle cx="20" cy="20" r="9" fill="#ffee58"/>
<circle cx="20" cy="20" r="4" fill="#ffffff"/>
""")
svg("star", 60, 60, """
<polygon points="30,2 38,22 59,22 42,35 48,57 30,44 12,57 18,35 1,22 22,22" fill="#f1c40f" stroke="#b7950b" stroke-width="3"/>
""")
svg("shop", 120, 90, """
<rect x="6" y="30" width="108" height="56" fill="#f5cba7" stroke="#6e2c00" stroke-width="3"/>
<polygon points="0,32 60,2 120,32" fill="#c0392b" stroke="#6e2c00" stroke-width="3"/>
<text x="60" y="68" font-family="DejaVu Sans" font-size="20" font-weight="bold" fill="#6e2c00" text-anchor="middle">SHOP</text>
""")
svg("sky_island", 400, 80, """
<path d="M0 16 h400 l-40 40 l-60 20 l-80 4 l-90 -8 l-80 -18 z" fill="#8d6e63" stroke="#4e342e" stroke-width="3"/>
<rect x="0" y="4" width="400" height="16" rx="6" fill="#66bb6a" stroke="#2e7d32" stroke-width="3"/>
""")
svg("cloud", 200, 90, """
<circle cx="60" cy="55" r="32" fill="#ffffff" opacity="0.9"/><circle cx="105" cy="42" r="40" fill="#ffffff" opacity="0.9"/>
<circle cx="150" cy="58" r="28" fill="#ffffff" opacity="0.9"/><rect x="40" y="55" width="130" height="30" rx="15" fill="#ffffff" opacity="0.9"/>
""")
svg("hill", 400, 160, """
<path d="M0 160 q100 -160 200 -120 q100 -60 200 120 z" fill="#a5d6a7"/>
""")
# Background crystals of the caves: a dull, blue-grey cluster of tall shards on a rock,
# unlike the round, bright gems a player collects.
svg("cave_crystals", 120, 100, """
<path d="M8 100 q10 -16 30 -14 q20 -10 44 -4 q22 0 30 18 z" fill="#3d3558"/>
<polygon points="30,92 24,40 36,18 44,44 40,92" fill="#6f6a96"/>
<polygon points="48,92 50,26 62,2 72,30 66,92" fill="#8581b0"/>
<polygon points="70,92 76,50 88,34 94,58 86,92" fill="#6f6a96"/>
<polygon points="52,90 56,30 62,10 60,90" fill="#a7a4c9" opacity="0.6"/>
""")

# ---- the way to something that has just appeared: an arrow at the screen's edge, in
# eight directions (0 east, then 45 degrees at a time counter-clockwise) ----
for i in range(8):
    svg(f"pointer_{i}", 80, 80, f"""
<g transform="rotate({-45 * i} 40 40)">
<circle cx="40" cy="40" r="36" fill="#1b263b" opacity="0.75"/>
<path d="M14 32 h28 v-14 l26 22 l-26 22 v-14 h-28 z" fill="#ffd166" stroke="#7a4f00" stroke-width="3" stroke-linejoin="round"/>
</g>
""")

# Chips flying off a tapped trunk.
svg("chips", 110, 80, """
<polygon points="10,50 26,40 30,52 16,60" fill="#c68642" stroke="#6d4019" stroke-width="2"/>
<polygon points="40,20 54,14 58,26 44,30" fill="#deb887" stroke="#6d4019" stroke-width="2"/>
<polygon points="70,36 90,30 92,42 74,46" fill="#c68642" stroke="#6d4019" stroke-width="2"/>
<polygon points="86,60 100,56 102,66 88,70" fill="#deb887" stroke="#6d4019" stroke-width="2"/>
<polygon points="30,70 42,66 44,76 32,78" fill="#a0662b" stroke="#6d4019" stroke-width="2"/>
<path d="M50 50 l-8 -10 M58 46 l4 -14 M64 52 l14 -4" stroke="#fff3c4" stroke-width="3" stroke-linecap="round"/>
""")

# ---- people: each speaker looks like who they are ----
# The caves' hermit: a hooded brown robe, a grey beard and a staff.
svg("hermit", 90, 150, """
<line x1="78" y1="30" x2="72" y2="148" stroke="#6d4c41" stroke-width="5" stroke-linecap="round"/>
<circle cx="78" cy="28" r="6" fill="#8e7cc3"/>
<path d="M18 132 q4 -60 14 -76 h26 q10 16 14 76 z" fill="#795548" stroke="#3e2723" stroke-width="3"/>
<path d="M22 58 q23 -50 46 0 q-4 -8 -23 -10 q-19 2 -23 10 z" fill="#5d4037" stroke="#3e2723" stroke-width="3"/>
<circle cx="45" cy="50" r="15" fill="#e0b48a"/>
<path d="M33 56 q12 26 24 0 q-12 6 -24 0 z" fill="#d7d7d7"/>
<circle cx="40" cy="48" r="2.5" fill="#222"/><circle cx="50" cy="48" r="2.5" fill="#222"/>
<path d="M30 96 h30" stroke="#3e2723" stroke-width="4"/>
<rect x="28" y="130" width="12" height="16" fill="#3b2a1a"/><rect x="50" y="130" width="12" height="16" fill="#3b2a1a"/>
""")
# The fortress's captain: a steel helmet with a red plume, a blue tabard over mail.
svg("captain", 90, 150, """
<path d="M45 4 q18 2 16 18 q-10 -8 -16 -6 z" fill="#c0392b"/>
<rect x="20" y="62" width="50" height="68" rx="8" fill="#95a5a6" stroke="#4d5656" stroke-width="3"/>
<path d="M28 62 h34 v62 l-17 8 l-17 -8 z" fill="#1f4e99" stroke="#0e2a55" stroke-width="3"/>
<path d="M45 74 l6 12 h-12 z M45 98 l-6 -12 h12 z" fill="#f1c40f"/>
<circle cx="45" cy="40" r="19" fill="#f2c9a0" stroke="#9a6b45" stroke-width="3"/>
<path d="M24 38 q0 -26 21 -26 q21 0 21 26 h-6 q-2 -14 -15 -14 q-13 0 -15 14 z" fill="#bdc3c7" stroke="#566573" stroke-width="3"/>
<rect x="43" y="26" width="4" height="18" fill="#7f8c8d"/>
<circle cx="38" cy="42" r="2.5" fill="#222"/><circle cx="52" cy="42" r="2.5" fill="#222"/>
<path d="M37 51 h16" stroke="#5a2d0c" stroke-width="3"/>
<rect x="8" y="70" width="12" height="40" rx="4" fill="#95a5a6" stroke="#4d5656" stroke-width="3"/>
<rect x="70" y="70" width="12" height="40" rx="4" fill="#95a5a6" stroke="#4d5656" stroke-width="3"/>
<rect x="26" y="130" width="14" height="18" fill="#4d5656"/><rect x="50" y="130" width="14" height="18" fill="#4d5656"/>
""")

# ---- the valley's weapon rack: a wooden stand with empty pegs and a round shield ----
svg("weapon_rack", 120, 110, """
<rect x="8" y="14" width="10" height="94" fill="#6d4c41" stroke="#3e2723" stroke-width="2"/>
<rect x="102" y="14" width="10" height="94" fill="#6d4c41" stroke="#3e2723" stroke-width="2"/>
<rect x="2" y="8" width="116" height="12" rx="3" fill="#8d6e63" stroke="#3e2723" stroke-width="2"/>
<rect x="8" y="62" width="104" height="8" fill="#8d6e63" stroke="#3e2723" stroke-width="2"/>
<line x1="34" y1="20" x2="34" y2="30" stroke="#3e2723" stroke-width="4"/>
<line x1="86" y1="20" x2="86" y2="30" stroke="#3e2723" stroke-width="4"/>
<circle cx="60" cy="40" r="17" fill="#a04000" stroke="#5b2500" stroke-width="3"/>
<circle cx="60" cy="40" r="6" fill="#d5d8dc" stroke="#5b2500" stroke-width="2"/>
<path d="M30 70 l-6 36 M40 70 l-2 36" stroke="#bdc3c7" stroke-width="3"/>
<rect x="4" y="104" width="112" height="6" fill="#5d4037"/>
""")

# ---- the fortress: keeps of coursed stone with battlements, slit windows and a banner,
# and a curtain wall of the same stone, drawn to repeat side by side ----
def stones(x0, y0, w, h, course=20, brick=34, color="#b9a58c", line="#8a7760"):
    out = [f'<rect x="{x0}" y="{y0}" width="{w}" height="{h}" fill="{color}"/>']
    for r, y in enumerate(range(y0, y0 + h, course)):
        out.append(f'<line x1="{x0}" y1="{y}" x2="{x0 + w}" y2="{y}" stroke="{line}" stroke-width="2"/>')
        off = (brick // 2) * (r % 2)
        for x in range(x0 + off, x0 + w, brick):
            if x == x0:
                continue  # the edge: segments side by side show no seam
            out.append(f'<line x1="{x}" y1="{y}" x2="{x}" y2="{min(y + course, y0 + h)}" stroke="{line}" stroke-width="2"/>')
    return "\n".join(out)


svg("keep", 100, 240, stones(8, 30, 84, 210, course=12, brick=22) + """
<rect x="0" y="10" width="20" height="24" fill="#a8937a" stroke="#7a6750" stroke-width="2"/>
<rect x="27" y="10" width="20" height="24" fill="#a8937a" stroke="#7a6750" stroke-width="2"/>
<rect x="53" y="10" width="20" height="24" fill="#a8937a" stroke="#7a6750" stroke-width="2"/>
<rect x="80" y="10" width="20" height="24" fill="#a8937a" stroke="#7a6750" stroke-width="2"/>
<rect x="0" y="30" width="100" height="8" fill="#8a7760"/>
<rect x="44" y="70" width="12" height="34" rx="6" fill="#3e2723"/>
<rect x="44" y="140" width="12" height="34" rx="6" fill="#3e2723"/>
<line x1="50" y1="-2" x2="50" y2="12" stroke="#5d4037" stroke-width="3"/>
<path d="M52 0 h26 l-6 7 l6 7 h-26 z" fill="#1f4e99"/>
<rect x="8" y="30" width="84" height="210" fill="none" stroke="#7a6750" stroke-width="3"/>
""")
svg("curtain_wall", 200, 100, stones(0, 16, 200, 84, course=9, brick=20, color="#c4b095", line="#a8957a") + """
<rect x="0" y="0" width="28" height="20" fill="#a8937a" stroke="#7a6750" stroke-width="2"/>
<rect x="57" y="0" width="28" height="20" fill="#a8937a" stroke="#7a6750" stroke-width="2"/>
<rect x="114" y="0" width="28" height="20" fill="#a8937a" stroke="#7a6750" stroke-width="2"/>
<rect x="171" y="0" width="29" height="20" fill="#a8937a" stroke="#7a6750" stroke-width="2"/>
<rect x="0" y="16" width="200" height="6" fill="#8a7760"/>
""")

# ---- the gate in front of the steps: a stone arch the door hangs in, with a sign ----
svg("gatehouse", 240, 260, stones(0, 40, 240, 220, course=22, brick=40, color="#9e9e9e", line="#6d6d6d") + """
<path d="M70 260 v-130 q50 -60 100 0 v130 z" fill="#2b2b2b"/>
<rect x="-2" y="24" width="244" height="20" fill="#757575"/>
<rect x="0" y="0" width="40" height="28" fill="#8d8d8d"/><rect x="66" y="0" width="40" height="28" fill="#8d8d8d"/>
<rect x="134" y="0" width="40" height="28" fill="#8d8d8d"/><rect x="200" y="0" width="40" height="28" fill="#8d8d8d"/>
<rect x="78" y="54" width="84" height="30" rx="4" fill="#d7b98e" stroke="#6d4c41" stroke-width="3"/>
<path d="M92 69 h44 m-12 -9 l12 9 l-12 9" stroke="#3e2723" stroke-width="5" fill="none" stroke-linecap="round"/>
""")
