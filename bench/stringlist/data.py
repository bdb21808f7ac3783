# Makes lines.txt: 1,000,000 lines of letters in mixed case and digits, all
# distinct when case is ignored (each ends in its own number), in an order
# a fixed seed gives.
import random

rng = random.Random(19)
letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
lines = []
for i in range(1000000):
    word = "".join(rng.choice(letters) for _ in range(rng.randint(4, 12)))
    lines.append(f"{word}{i}")
with open("lines.txt", "w", newline="\n") as f:
    f.write("\n".join(lines) + "\n")
