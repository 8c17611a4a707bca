#!/usr/bin/env python3
"""Writes the game's small sound effects and its three music loops (menu, levels, arena)
as 16-bit mono WAV files next to this script.

Every sound is made here from sine waves and noise, so nothing is downloaded and the
files can be made again: python3 assets/sounds/make_sounds.py
"""
import math
import os
import random
import struct
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))


def envelope(i, n, attack=0.01, release=0.6):
    t = i / RATE
    length = n / RATE
    a = min(1.0, t / attack) if attack > 0 else 1.0
    r = max(0.0, 1.0 - max(0.0, t - length * (1 - release)) / (length * release)) if release > 0 else 1.0
    return a * r


def sweep(seconds, f0, f1, volume=0.5, noise=0.0, seed=1):
    rng = random.Random(seed)
    n = int(seconds * RATE)
    phase = 0.0
    out = []
    for i in range(n):
        f = f0 + (f1 - f0) * i / n
        phase += 2 * math.pi * f / RATE
        s = math.sin(phase) * (1 - noise) + rng.uniform(-1, 1) * noise
        out.append(s * volume * envelope(i, n))
    return out


def join(*parts):
    return [s for p in parts for s in p]


def write(name, samples):
    with wave.open(os.path.join(HERE, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))


SOUNDS = {
    "hit": sweep(0.18, 220, 90, 0.7, noise=0.35, seed=2),        # hurt: a low thud
    "take": join(sweep(0.07, 660, 660, 0.5), sweep(0.1, 990, 990, 0.5)),  # pickup: two rising notes
    "arrow": sweep(0.15, 1800, 600, 0.35, noise=0.6, seed=3),    # an arrow's whoosh
    "coin": join(sweep(0.05, 1320, 1320, 0.4), sweep(0.12, 1760, 1760, 0.4)),
    "swing": sweep(0.2, 400, 1400, 0.3, noise=0.7, seed=5),      # a sword through the air
    "click": sweep(0.03, 1000, 800, 0.4),                        # a button
}

# ---- music: short loops made of a melody, a bass line and a soft beat ----
def note_freq(n):
    """A note as semitones from A4 (440 Hz)."""
    return 440.0 * 2 ** (n / 12)


def tone(f, seconds, volume, harmonics=(1.0, 0.35, 0.15)):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        s = sum(a * math.sin(2 * math.pi * f * (k + 1) * t) for k, a in enumerate(harmonics))
        out.append(s * volume * envelope(i, n, attack=0.01, release=0.7))
    return out


def loop(bpm, melody, bass, beat, volume=0.5, seed=7):
    """One bar a list: melody and bass as (semitones or None, beats); beat as beats of a
    soft noise tick. The length is whole bars, so the loop joins without a click."""
    rng = random.Random(seed)
    beat_s = 60.0 / bpm
    length = max(sum(b for _, b in melody), sum(b for _, b in bass)) * beat_s
    out = [0.0] * int(length * RATE)

    def mix(start, samples):
        i0 = int(start * RATE)
        for i, v in enumerate(samples):
            if i0 + i < len(out):
                out[i0 + i] += v

    for part, vol, harm in ((melody, 0.28, (1.0, 0.3, 0.1)), (bass, 0.32, (1.0, 0.5, 0.2))):
        t = 0.0
        for n, beats in part:
            if n is not None:
                mix(t, tone(note_freq(n), beats * beat_s * 0.95, vol, harm))
            t += beats * beat_s
    for b in beat:
        n = int(0.05 * RATE)
        mix(b * beat_s, [rng.uniform(-1, 1) * 0.12 * envelope(i, n, 0.002, 0.9) for i in range(n)])
    peak = max(1e-6, max(abs(v) for v in out))
    return [v * volume / peak for v in out]


# Semitones from A4: C5 = 3, E5 = 7, G5 = 10, A4 = 0, F4 = -4, C4 = -9, G3 = -14, A3 = -12.
MUSIC = {
    # The menu: a calm arpeggio in C, 16 beats.
    "music/menu": loop(84, [(3, 1), (7, 1), (10, 1), (7, 1), (0, 1), (3, 1), (7, 1), (3, 1),
                            (-4, 1), (0, 1), (3, 1), (0, 1), (-2, 1), (2, 1), (5, 1), (2, 1)],
                       [(-21, 4), (-24, 4), (-28, 4), (-26, 4)], [], 0.45),
    # The levels: a bouncy walk, 16 beats.
    "music/level": loop(112, [(3, 0.5), (7, 0.5), (10, 1), (7, 0.5), (5, 0.5), (3, 1), (5, 0.5), (7, 0.5),
                              (8, 1), (7, 1), (3, 0.5), (5, 0.5), (7, 1), (5, 0.5), (2, 0.5), (3, 2),
                              (None, 1), (-2, 0.5), (0, 0.5), (3, 1)],
                        [(-21, 1), (-14, 1), (-21, 1), (-14, 1), (-28, 1), (-21, 1), (-28, 1), (-21, 1),
                         (-26, 1), (-19, 1), (-26, 1), (-19, 1), (-21, 1), (-14, 1), (-21, 1), (-14, 1)],
                        [i for i in range(16)], 0.45),
    # The arena: a driving minor riff, 16 beats.
    "music/arena": loop(132, [(0, 0.5), (0, 0.5), (3, 0.5), (0, 0.5), (7, 1), (5, 1), (3, 0.5), (2, 0.5),
                              (0, 1), (-2, 1), (0, 0.5), (0, 0.5), (3, 0.5), (5, 0.5), (7, 1), (10, 1),
                              (8, 1), (7, 1)],
                        [(-24, 0.5)] * 8 + [(-28, 0.5)] * 8 + [(-26, 0.5)] * 8 + [(-24, 0.5)] * 8,
                        [i * 0.5 for i in range(32)], 0.5, seed=9),
}

def notes(seq, volume=0.4, harmonics=(1.0, 0.3, 0.1)):
    """A short tune: (semitones from A4, seconds) one after another."""
    return [v for n, sec in seq for v in tone(note_freq(n), sec, volume, harmonics)]


# What the adventure answers with: the end of a level, the hero's death, a dialog that
# opens, and something that appears in the level (the quest's portal, the exit flag).
CUES = {
    "adventure/level_complete": notes([(3, 0.12), (7, 0.12), (10, 0.12), (15, 0.45)], 0.45),
    "adventure/death": notes([(3, 0.18), (-1, 0.18), (-4, 0.18), (-9, 0.6)], 0.45, (1.0, 0.5, 0.25)),
    "adventure/dialog_open": notes([(10, 0.05), (15, 0.09)], 0.25),
    "adventure/appear": join(notes([(7, 0.07), (10, 0.07), (14, 0.07), (19, 0.07), (22, 0.3)], 0.3),
                             sweep(0.25, 2400, 3200, 0.08, noise=0.3, seed=11)),
}

if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "music"), exist_ok=True)
    for name, samples in list(SOUNDS.items()) + list(CUES.items()):
        write(name, samples)
    for name, samples in MUSIC.items():
        write(name, samples)
