#!/usr/bin/env python3
"""Writes the adventure's sprites as SVG text next to this script.

Run it again after changing a drawing; the SVG files are what the game loads."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def turned(points, a, cx, cy):
    # Turned shapes are written out as polygons: not every SVG reader takes transforms.
    import math
    r = math.radians(a)
    c, s = math.cos(r), math.sin(r)
    return " ".join(f"{cx + (x - cx) * c - (y - cy) * s:.1f},{cy + (x - cx) * s + (y - cy) * c:.1f}" for x, y in points)


def rrect(x, y, w, h, a, cx, cy, fill, extra=""):
    pts = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    return f'<polygon points="{turned(pts, a, cx, cy)}" fill="{fill}" {extra}/>'


def opacity(body):
    # "#rrggbbaa" colours written as a colour and an opacity, which every SVG reader takes.
    import re
    def one(m):
        attr, rgb, a = m.group(1), m.group(2), int(m.group(3), 16) / 255
        return f'{attr}="#{rgb}" {attr}-opacity="{a:.2f}"'
    return re.sub(r'(fill|stroke)="#([0-9a-fA-F]{6})([0-9a-fA-F]{2})"', one, body)


def svg(name, w, h, body, x0=0):
    body = opacity(body)
    with open(os.path.join(HERE, name + ".svg"), "w") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{x0} 0 {w} {h}">\n')
        f.write(body.strip() + "\n</svg>\n")


# ---- the hero: one drawing per animation code ----
SKIN, HAIR, TUNIC, BELT, BOOT = "#f2c9a0", "#6b3e1f", "#2e7d4f", "#5a3b1c", "#3b2a1a"


# The hero's crossbow is its own object that turns toward the pointer, so the hero's
# drawings for kinds 3 and 4 only hold the arm out for it.
HELD_APART = True


def weapon(kind, attack):
    # Held in the right hand at about (70, 70); attacking swings it forward.
    if kind == 0:
        return ""
    if kind == 1:  # sword
        if attack:
            return (rrect(66, 20, 8, 50, 55, 70, 72, "#d8dde3", 'stroke="#7b8590" stroke-width="2"') +
                    rrect(58, 66, 24, 6, 55, 70, 72, "#8a5a2b"))
        return ('<rect x="68" y="30" width="7" height="42" fill="#d8dde3" stroke="#7b8590" stroke-width="2"/>'
                '<rect x="61" y="68" width="21" height="6" fill="#8a5a2b"/>')
    if kind == 2:  # axe
        a = 60 if attack else 0
        blade = [(75, 30), (88, 33), (95, 44), (93, 58), (84, 52), (75, 52)]
        return (rrect(69, 28, 6, 56, a, 72, 80, "#8a5a2b") +
                f'<polygon points="{turned(blade, a, 72, 80)}" fill="#b9c2cc" stroke="#6b747e" stroke-width="2"/>')
    if kind in (3, 4) and not HELD_APART:  # crossbows (the second one golden)
        c = "#7a4b22" if kind == 3 else "#c9a227"
        return (f'<rect x="62" y="62" width="30" height="7" fill="{c}"/>'
                f'<path d="M88 48 q8 17 0 34" fill="none" stroke="{c}" stroke-width="5"/>'
                '<line x1="88" y1="48" x2="88" y2="82" stroke="#eee" stroke-width="1.5"/>')
    return ""


def hero(code, kind, pose):
    walk = pose == "walk"
    attack = pose == "attack"
    legs = (rrect(38, 92, 10, 22, 15, 43, 92, "#3d4f7a") + rrect(53, 92, 10, 22, -15, 58, 92, "#3d4f7a")) if walk else \
           ('<rect x="39" y="92" width="10" height="24" fill="#3d4f7a"/>'
            '<rect x="52" y="92" width="10" height="24" fill="#3d4f7a"/>')
    boots = ('<ellipse cx="38" cy="116" rx="8" ry="4" fill="{b}"/><ellipse cx="64" cy="116" rx="8" ry="4" fill="{b}"/>' if walk else
             '<ellipse cx="44" cy="118" rx="8" ry="4" fill="{b}"/><ellipse cx="58" cy="118" rx="8" ry="4" fill="{b}"/>').format(b=BOOT)
    arm = ('<rect x="58" y="62" width="22" height="9" rx="4" fill="%s"/>' % SKIN) if attack else \
          ('<rect x="62" y="56" width="9" height="22" rx="4" fill="%s"/>' % SKIN)
    if kind in (3, 4) and HELD_APART:
        arm = '<rect x="58" y="60" width="18" height="9" rx="4" fill="%s"/>' % SKIN
    body = f"""
<ellipse cx="50" cy="121" rx="26" ry="4" fill="#000" opacity="0.2"/>
{legs}{boots}
<rect x="34" y="50" width="34" height="46" rx="9" fill="{TUNIC}"/>
<rect x="34" y="80" width="34" height="6" fill="{BELT}"/>
<rect x="30" y="56" width="9" height="22" rx="4" fill="{SKIN}"/>
<circle cx="51" cy="32" r="19" fill="{SKIN}"/>
<path d="M32 30 q4 -22 22 -19 q16 2 16 18 q-10 -8 -38 1 z" fill="{HAIR}"/>
<circle cx="58" cy="33" r="3" fill="#222"/>
<path d="M55 42 q5 3 9 0" stroke="#9b4b3a" stroke-width="2" fill="none"/>
{weapon(kind, attack)}{arm}
"""
    # A wider canvas than the body, so that a swung weapon stays inside it.
    # Wider than the body and centred on it, so that a swung weapon stays in the picture.
    svg(f"hero_{code}", 130, 125, body, x0=-15)


HERO_CODES = {0: (0, "idle"), 1: (0, "walk"), 2: (1, "idle"), 3: (1, "walk"), 5: (1, "attack"),
              6: (2, "idle"), 7: (2, "walk"), 8: (2, "attack"), 9: (3, "idle"), 10: (3, "walk"),
              11: (4, "idle"), 12: (4, "walk")}
# Code 4 is not used by the hero; it shows the bare-handed attack so every code has a look.
HERO_CODES[4] = (0, "attack")
for code, (kind, pose) in HERO_CODES.items():
    hero(code, kind, pose)

# ---- creatures ----
def slime(name, color, eyes):
    svg(name, 100, 80, f"""
<ellipse cx="50" cy="76" rx="40" ry="4" fill="#000" opacity="0.2"/>
<path d="M10 74 q0 -60 40 -62 q40 2 40 62 z" fill="{color}" stroke="#00000055" stroke-width="3"/>
<ellipse cx="36" cy="28" rx="8" ry="5" fill="#ffffff66"/>
{eyes}
""")


slime("mob_calm", "#6cc24a", '<circle cx="38" cy="44" r="6" fill="#fff"/><circle cx="62" cy="44" r="6" fill="#fff"/>'
      '<circle cx="39" cy="45" r="3" fill="#222"/><circle cx="63" cy="45" r="3" fill="#222"/>')
slime("mob_angry", "#d9482b", '<path d="M28 34 l18 8" stroke="#222" stroke-width="4"/><path d="M72 34 l-18 8" stroke="#222" stroke-width="4"/>'
      '<circle cx="38" cy="46" r="5" fill="#fff"/><circle cx="62" cy="46" r="5" fill="#fff"/>'
      '<path d="M38 62 q12 -8 24 0" stroke="#222" stroke-width="3" fill="none"/>')
slime("mob_hit", "#f4f4f4", '<path d="M32 40 l10 10 M42 40 l-10 10 M58 40 l10 10 M68 40 l-10 10" stroke="#222" stroke-width="3"/>')
slime("mob2", "#7b5fc9", '<circle cx="50" cy="42" r="10" fill="#fff"/><circle cx="52" cy="43" r="5" fill="#222"/>')


def walker(name, color, accent):
    svg(name, 90, 100, f"""
<ellipse cx="45" cy="96" rx="30" ry="4" fill="#000" opacity="0.2"/>
<rect x="24" y="74" width="12" height="22" fill="{accent}"/><rect x="54" y="74" width="12" height="22" fill="{accent}"/>
<rect x="16" y="30" width="58" height="50" rx="14" fill="{color}"/>
<circle cx="58" cy="48" r="9" fill="#fff"/><circle cx="61" cy="49" r="4" fill="#222"/>
<path d="M20 28 l8 -18 l8 18 M54 28 l8 -18 l8 18" fill="{accent}"/>
""")


walker("enemy_walk", "#8b3a62", "#4a1f35")
walker("enemy_hit", "#ff7aa8", "#4a1f35")


def animal(name, color, running):
    legs = (rrect(22, 56, 8, 18, 25, 26, 56, "{c}") + rrect(62, 56, 8, 18, -25, 66, 56, "{c}")) if running else \
           ('<rect x="22" y="56" width="8" height="18" fill="{c}"/><rect x="62" y="56" width="8" height="18" fill="{c}"/>')
    # Drawn facing left: an animal running forward (direction.x > 0) is shown flipped.
    svg(name, 100, 80, f"""<g transform="matrix(-1 0 0 1 100 0)">
<ellipse cx="50" cy="76" rx="36" ry="4" fill="#000" opacity="0.2"/>
{legs.format(c="#7a5230")}
<ellipse cx="46" cy="46" rx="34" ry="16" fill="{color}"/>
<circle cx="80" cy="36" r="13" fill="{color}"/>
<path d="M76 24 l4 -12 l6 12 z" fill="#7a5230"/>
<circle cx="85" cy="34" r="2.5" fill="#222"/>
<path d="M12 40 q-8 -6 -6 -14" stroke="{color}" stroke-width="4" fill="none"/>
</g>""")


animal("animal_stand", "#c8915a", False)
animal("animal_run", "#d9a66b", True)


def builder(name, color):
    svg(name, 80, 100, f"""
<ellipse cx="40" cy="96" rx="26" ry="4" fill="#000" opacity="0.2"/>
<rect x="24" y="70" width="10" height="26" fill="#44506b"/><rect x="46" y="70" width="10" height="26" fill="#44506b"/>
<rect x="18" y="36" width="44" height="40" rx="8" fill="{color}"/>
<circle cx="40" cy="24" r="14" fill="#e8b88a"/>
<path d="M24 20 q16 -20 32 0 z" fill="#f2c200"/>
<circle cx="46" cy="24" r="2.5" fill="#222"/>
""")


builder("en_walk", "#e07b22")
builder("en_stop", "#9a9a9a")

# ---- hazards, traps, spawners, props ----
svg("spikes", 100, 50, """
<rect x="0" y="40" width="100" height="10" fill="#555"/>
<path d="M0 40 l10 -34 l10 34 l10 -34 l10 34 l10 -34 l10 34 l10 -34 l10 34 l10 -34 l10 34 z" fill="#bfc5cc" stroke="#6a717a" stroke-width="2"/>
""")
svg("spikes_hot", 100, 50, """
<rect x="0" y="40" width="100" height="10" fill="#555"/>
<path d="M0 40 l10 -34 l10 34 l10 -34 l10 34 l10 -34 l10 34 l10 -34 l10 34 l10 -34 l10 34 z" fill="#ff6a2b" stroke="#b2300b" stroke-width="2"/>
""")
svg("slider", 100, 60, """
<rect x="2" y="2" width="96" height="56" rx="8" fill="#5b6770" stroke="#2e363c" stroke-width="4"/>
<path d="M20 30 h60 M62 16 l18 14 l-18 14" stroke="#ffd23f" stroke-width="6" fill="none"/>
""")
for i, c in enumerate(["#4f5d75", "#3fa34d", "#e3b505"]):
    svg(f"mech_{i}", 80, 80, f"""
<rect x="6" y="20" width="68" height="56" rx="6" fill="#444c55"/>
<circle cx="40" cy="44" r="18" fill="{c}" stroke="#222" stroke-width="3"/>
<rect x="34" y="4" width="12" height="18" fill="#666"/>
""")
svg("saw", 80, 80, """
<circle cx="40" cy="40" r="36" fill="#c9ced4" stroke="#6d747b" stroke-width="3"/>
<path d="M40 2 l6 12 h-12 z M78 40 l-12 6 v-12 z M40 78 l-6 -12 h12 z M2 40 l12 -6 v12 z
 M67 13 l-4 13 l-9 -9 z M67 67 l-13 -4 l9 -9 z M13 67 l4 -13 l9 9 z M13 13 l13 4 l-9 9 z" fill="#6d747b"/>
<circle cx="40" cy="40" r="8" fill="#444"/>
""")
svg("platform", 160, 30, """
<rect x="0" y="4" width="160" height="22" rx="6" fill="#8d6e4c" stroke="#5b4630" stroke-width="3"/>
<path d="M10 15 h140" stroke="#5b4630" stroke-width="2" stroke-dasharray="12 8"/>
""")
svg("portal", 80, 120, """
<ellipse cx="40" cy="60" rx="34" ry="54" fill="#2a0a4a"/>
<ellipse cx="40" cy="60" rx="26" ry="44" fill="none" stroke="#b266ff" stroke-width="6"/>
<ellipse cx="40" cy="60" rx="14" ry="28" fill="none" stroke="#e0b3ff" stroke-width="4"/>
""")
svg("pipe", 80, 100, """
<rect x="14" y="20" width="52" height="80" fill="#2f8f3a" stroke="#1b5e23" stroke-width="3"/>
<rect x="4" y="4" width="72" height="24" rx="4" fill="#3fb34d" stroke="#1b5e23" stroke-width="3"/>
""")
svg("heal", 80, 80, """
<circle cx="40" cy="40" r="34" fill="#ffffff" stroke="#e03a3a" stroke-width="4"/>
<rect x="32" y="16" width="16" height="48" fill="#e03a3a"/><rect x="16" y="32" width="48" height="16" fill="#e03a3a"/>
""")
svg("crate", 60, 60, """
<rect x="2" y="2" width="56" height="56" fill="#b07a3f" stroke="#6b461f" stroke-width="4"/>
<path d="M4 4 L56 56 M56 4 L4 56" stroke="#6b461f" stroke-width="4"/>
""")
svg("marker", 20, 20, '<circle cx="10" cy="10" r="6" fill="#ffffff88" stroke="#00000055"/>')
svg("ground", 100, 40, """
<rect x="0" y="0" width="100" height="40" fill="#7a5537"/>
<rect x="0" y="0" width="100" height="10" fill="#58a83a"/>
""")

# ---- weapons and missiles ----
svg("arrow", 60, 12, """
<rect x="6" y="5" width="44" height="3" fill="#8a5a2b"/>
<path d="M60 6.5 l-12 -6 v12 z" fill="#9aa3ad"/>
<path d="M0 1 l8 5.5 l-8 5.5 z" fill="#e94f37"/>
""")
svg("crossbow", 70, 40, """
<rect x="6" y="17" width="50" height="7" fill="#7a4b22"/>
<path d="M52 2 q12 18 0 36" fill="none" stroke="#5a3513" stroke-width="5"/>
<line x1="52" y1="2" x2="52" y2="38" stroke="#eee" stroke-width="1.5"/>
<rect x="0" y="14" width="10" height="13" fill="#5a3513"/>
""")
svg("pickup_sword", 40, 80, """
<rect x="16" y="4" width="8" height="54" fill="#d8dde3" stroke="#7b8590" stroke-width="2"/>
<rect x="6" y="56" width="28" height="6" fill="#8a5a2b"/><rect x="17" y="62" width="6" height="14" fill="#5a3513"/>
""")
svg("pickup_axe", 60, 80, """
<rect x="26" y="6" width="7" height="70" fill="#8a5a2b"/>
<path d="M33 8 q26 6 22 32 q-12 -9 -22 -7 z" fill="#b9c2cc" stroke="#6b747e" stroke-width="2"/>
""")
svg("pickup_crossbow", 70, 40, """
<rect x="6" y="17" width="50" height="7" fill="#c9a227"/>
<path d="M52 2 q12 18 0 36" fill="none" stroke="#8a6d12" stroke-width="5"/>
<line x1="52" y1="2" x2="52" y2="38" stroke="#eee" stroke-width="1.5"/>
""")
for i, c in enumerate(["#d23c3c", "#ffd23f"]):
    svg(f"target_{i}", 70, 70, f"""
<circle cx="35" cy="35" r="32" fill="#fff" stroke="#333" stroke-width="2"/>
<circle cx="35" cy="35" r="22" fill="{c}"/><circle cx="35" cy="35" r="12" fill="#fff"/><circle cx="35" cy="35" r="5" fill="{c}"/>
""")

# ---- screen parts ----
svg("bar_back", 200, 24, '<rect x="1" y="1" width="198" height="22" rx="6" fill="#2b2b2b" stroke="#000" stroke-width="2"/>')
svg("bar_fill", 200, 24, '<rect x="0" y="0" width="200" height="24" rx="6" fill="#e03a3a"/>')
svg("bar_over", 200, 24, '<rect x="0" y="0" width="200" height="24" rx="6" fill="#f1c40f"/><rect x="0" y="3" width="200" height="5" rx="2" fill="#fff3a0"/>')
svg("stick_back", 120, 120, '<circle cx="60" cy="60" r="56" fill="#ffffff40" stroke="#ffffff90" stroke-width="4"/>')
svg("stick_knob", 60, 60, '<circle cx="30" cy="30" r="26" fill="#ffffffc0" stroke="#00000040" stroke-width="3"/>')
svg("button_attack", 100, 100, """
<circle cx="50" cy="50" r="46" fill="#d9482bc0" stroke="#ffffffa0" stroke-width="4"/>
<path d="M30 70 L66 34 M60 30 l10 -4 l-4 10 M34 58 l8 8" stroke="#fff" stroke-width="7" fill="none"/>
""")
svg("chest", 80, 60, """
<rect x="4" y="20" width="72" height="36" fill="#a0662b" stroke="#5b3a17" stroke-width="3"/>
<path d="M4 22 q36 -26 72 0" fill="#b97833" stroke="#5b3a17" stroke-width="3"/>
<rect x="34" y="26" width="12" height="12" fill="#e3b505"/>
""")
svg("button_grab", 100, 100, """
<circle cx="50" cy="50" r="46" fill="#3f7fd9c0" stroke="#ffffffa0" stroke-width="4"/>
<path d="M34 58 v-14 a6 6 0 0 1 12 0 v-8 a6 6 0 0 1 12 0 v10 a6 6 0 0 1 10 2 v16 q0 16 -18 16 q-16 0 -16 -22 z" fill="#fff"/>
""")
svg("panel", 240, 80, """
<rect x="2" y="2" width="236" height="76" rx="12" fill="#2b2118e0" stroke="#c9a227" stroke-width="4"/>
<g fill="#00000060" stroke="#c9a22780" stroke-width="2">
<rect x="14" y="12" width="56" height="56" rx="8"/><rect x="92" y="12" width="56" height="56" rx="8"/><rect x="170" y="12" width="56" height="56" rx="8"/>
</g>
""")
