# Makes source.bin: 100 MiB of bytes from a fixed seed.
import random

rng = random.Random(46)
with open("source.bin", "wb") as f:
    for _ in range(100):
        f.write(rng.randbytes(1 << 20))
