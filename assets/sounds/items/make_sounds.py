#!/usr/bin/env python3
"""Writes the item sounds as small WAV files next to this script (16-bit mono, 22050 Hz)."""
import math
import os
import random
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def write(name, samples):
    with wave.open(os.path.join(HERE, name + ".wav"), "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 30000)) for s in samples))


rng = random.Random(7)
# A chop: a short knock of falling pitch over a burst of noise that dies away fast.
n = int(RATE * 0.22)
write("wood", [
    (0.7 * math.sin(2 * math.pi * (180 - 300 * t / n * 0.4) * t / RATE) * math.exp(-t / (RATE * 0.05)) +
     0.4 * (rng.random() * 2 - 1) * math.exp(-t / (RATE * 0.015)))
    for t in range(n)])

# A tap on a standing tree: a short, dry knock, higher and shorter than the fall's chop.
n = int(RATE * 0.09)
write("knock", [
    (0.6 * math.sin(2 * math.pi * 420 * t / RATE) * math.exp(-t / (RATE * 0.02)) +
     0.35 * (rng.random() * 2 - 1) * math.exp(-t / (RATE * 0.008)))
    for t in range(n)])
