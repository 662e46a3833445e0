#!/usr/bin/env python3
"""Writes the readiness check's test sound: a half-second two-tone chime, 22.05 kHz mono 16-bit WAV."""
import math
import struct
import sys
import wave

RATE = 22050
SECONDS = 0.5


def sample(n: int) -> int:
    t = n / RATE
    attack = min(1.0, t / 0.005)  # no click at the start
    decay = math.exp(-6.0 * t)
    release = min(1.0, (SECONDS - t) / 0.02)  # nor at the end
    tone = 0.7 * math.sin(2 * math.pi * 880 * t) + 0.3 * math.sin(2 * math.pi * 1320 * t)
    return int(0.6 * 32767 * attack * decay * release * tone)


def main() -> None:
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", sample(n)) for n in range(int(RATE * SECONDS))))


if __name__ == "__main__":
    main()
