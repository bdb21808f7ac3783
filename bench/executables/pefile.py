#!/usr/bin/env python3
"""Writes a PE file of about N MiB (one code section of filler bytes) with a
program image and its 4-byte length appended: pefile.py MIB IMAGE OUT."""
import struct
import sys

mib, image_path, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
image = open(image_path, 'rb').read()
pe_at, opt_size = 0x80, 224
headers = 0x200
text_size = mib << 20
f = bytearray(headers)
f[0:2] = b'MZ'
struct.pack_into('<I', f, 0x3C, pe_at)
f[pe_at:pe_at + 4] = b'PE\0\0'
struct.pack_into('<HHIIIHH', f, pe_at + 4, 0x14C, 1, 0, 0, 0, opt_size, 0x0102)
opt = pe_at + 24
struct.pack_into('<H', f, opt, 0x10B)
struct.pack_into('<H', f, opt + 68, 3)   # console subsystem
struct.pack_into('<I', f, opt + 92, 16)  # data directories
table = opt + opt_size
f[table:table + 8] = b'.text\0\0\0'
struct.pack_into('<IIII', f, table + 8, text_size, 0x1000, text_size, headers)
with open(out, 'wb') as o:
    o.write(f)
    o.write(bytes(range(256)) * (text_size // 256))
    o.write(image)
    o.write(struct.pack('<I', len(image)))
