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
