#!/usr/bin/env python3
"""Rewrites a 16-bit PCM WAV file as IMA ADPCM (4 bits a sample), which SDL's WAV loader
reads as it reads PCM: a quarter of the bytes for the page to download (PCM barely
shrinks under gzip). A sound that ADPCM would spoil (sharp knocks and noise lose most:
below MIN-SNR dB signal to noise, 30 unless told) is copied as it is.

    adpcm_wav.py IN.wav OUT.wav [MIN-SNR]
"""
import math
import shutil
import struct
import sys
import wave

STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
    5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385,
    24623, 27086, 29794, 32767]
INDEX_MOVES = [-1, -1, -1, -1, 2, 4, 6, 8]
BLOCK_BYTES = 512  # per channel; SDL accepts any size, 512 is what most encoders write


def encode_sample(sample, predictor, index):
    """One sample's nibble, and the decoder's predictor and step index after it."""
    step = STEPS[index]
    diff = sample - predictor
    nibble = 0
    if diff < 0:
        nibble = 8
        diff = -diff
    delta = step >> 3
    for bit in (4, 2, 1):
        if diff >= step:
            nibble |= bit
            diff -= step
            delta += step
        step >>= 1
    predictor = predictor - delta if nibble & 8 else predictor + delta
    predictor = max(-32768, min(32767, predictor))
    index = max(0, min(88, index + INDEX_MOVES[nibble & 7]))
    return nibble, predictor, index


def encode(samples):
    """Mono samples as IMA ADPCM blocks: each a 4-byte header (the block's first sample,
    the step index) and two samples a byte, low nibble first; and the samples as a
    decoder gets them back."""
    per_block = (BLOCK_BYTES - 4) * 2 + 1
    out = bytearray()
    decoded = []
    index = 0
    for start in range(0, len(samples), per_block):
        block = samples[start:start + per_block]
        predictor = block[0]
        decoded.append(predictor)
        out += struct.pack('<hBB', predictor, index, 0)
        # SDL drops a short last block: it is filled out with its last sample (a few
        # milliseconds held at the end of a loop).
        rest = list(block[1:]) + [block[-1]] * (per_block - len(block))
        nibbles = []
        for s in rest:
            nibble, predictor, index = encode_sample(s, predictor, index)
            nibbles.append(nibble)
            decoded.append(predictor)
        for i in range(0, len(nibbles), 2):
            out.append(nibbles[i] | nibbles[i + 1] << 4)
    return out, per_block, decoded


def snr(samples, decoded):
    signal = sum(s * s for s in samples)
    noise = sum((s - d) ** 2 for s, d in zip(samples, decoded))
    return math.inf if noise == 0 else 10 * math.log10(max(signal, 1) / noise)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    src, dst = sys.argv[1:3]
    min_snr = float(sys.argv[3]) if len(sys.argv) == 4 else 30.0
    with wave.open(src, 'rb') as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        if channels != 1 or width != 2:
            sys.exit(f'adpcm_wav.py: {src}: {channels} channels of {8 * width} bits; only 16-bit mono is packed')
        pcm = w.readframes(frames)
    samples = list(struct.unpack(f'<{frames}h', pcm))
    if not samples:
        sys.exit(f'adpcm_wav.py: {src} holds no sound')
    data, per_block, decoded = encode(samples)
    quality = snr(samples, decoded)
    if quality < min_snr:
        print(f'adpcm_wav.py: {src} kept as PCM (ADPCM would give {quality:.1f} dB, under {min_snr:g})')
        shutil.copyfile(src, dst)
        return
    byte_rate = rate * BLOCK_BYTES // per_block
    fmt = struct.pack('<HHIIHHHH', 0x11, 1, rate, byte_rate, BLOCK_BYTES, 4, 2, per_block)
    fact = struct.pack('<I', len(samples))
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'fact' + struct.pack('<I', 4) + fact
    body += b'data' + struct.pack('<I', len(data)) + bytes(data) + (b'\0' if len(data) % 2 else b'')
    with open(dst, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


if __name__ == '__main__':
    main()
