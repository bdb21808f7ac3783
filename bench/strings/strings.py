# String building and scanning: concatenation, MID-style slices, substring
# search and length, in loops.
REPEAT = 200
LENGTH = 5000

total_len = 0
count = 0
hits = 0
for r in range(1, REPEAT + 1):
    s = ""
    for i in range(1, LENGTH + 1):
        s = s + chr(65 + (i * 7 + r) % 26)
    for i in range(1, len(s) + 1):
        if s[i - 1:i] == "Q":
            count += 1
    p = s.find("AHO") + 1
    while p > 0:
        hits += 1
        p = s.find("AHO", p) + 1
    total_len += len(s)
print(total_len)
print(count)
print(hits)
