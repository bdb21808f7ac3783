# Loads a 1,000,000-line file, sorts it ignoring case, saves it with CR LF
# line ends, and prints the count and the first and last lines.
with open("lines.txt", "rb") as f:
    lines = f.read().splitlines()
lines.sort(key=bytes.lower)
with open("sorted.txt", "wb") as f:
    f.write(b"".join(line + b"\r\n" for line in lines))
print(len(lines))
print(lines[0].decode("latin-1"))
print(lines[-1].decode("latin-1"))
