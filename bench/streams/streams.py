# Writes 10,000,000 32-bit numbers into a byte stream, reads them back and
# counts those that come back as written.
import io
import struct

pack, unpack = struct.Struct("<i").pack, struct.Struct("<i").unpack
s = io.BytesIO()
for i in range(1, 10000001):
    s.write(pack(i))
s.seek(0)
n = 0
for i in range(1, 10000001):
    if unpack(s.read(4))[0] == i:
        n += 1
print(n)
