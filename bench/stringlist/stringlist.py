# Loads a 1,000,000-line file, sorts it ignoring case, saves it with CR LF
# line ends, loads the saved file and compares; prints the count, the first
# and last lines and the comparison (-1 equal).
with open("lines.txt", "rb") as f:
    lines = f.read().splitlines()
lines.sort(key=bytes.lower)
with open("sorted.txt", "wb") as f:
    f.write(b"".join(line + b"\r\n" for line in lines))
print(len(lines))
print(lines[0].decode("latin-1"))
print(lines[-1].decode("latin-1"))
with open("sorted.txt", "rb") as f:
    again = f.read().splitlines()
print(-1 if again == lines else 0)
