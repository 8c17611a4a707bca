#!/usr/bin/env python3
"""Writes the game's small sound effects as 16-bit mono WAV files next to this script.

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

if __name__ == "__main__":
    for name, samples in SOUNDS.items():
        write(name, samples)
