#!/usr/bin/env python3
"""Writes the picture fixtures of pictures.basm and pictures_files.basm as
hex: BMP files of 1, 4, 8 and 24 bits and RLE8 holding one 4 x 2 picture,
and an icon file of two sizes. Run it to print the lines to paste.

The picture (colour numbers as programs read them, 0x00BBGGRR):
  row 0: red 255, green 65280, blue 16711680, white 16777215
  row 1: black 0, yellow 65535, cyan 16776960, magenta 16711935
The 1-bit picture is black and white only: row 0 black white black white,
row 1 the other way round.
"""
import struct

RGB = [[(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)],
       [(0, 0, 0), (255, 255, 0), (0, 255, 255), (255, 0, 255)]]
W, H = 4, 2


def bmp(bits, rows, palette=None, compression=0, data=None):
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in (palette or []))
    if data is None:
        data = b""
        for row in reversed(rows):  # bottom-up
            if bits == 24:
                line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
            elif bits == 8:
                line = bytes(row)
            elif bits == 4:
                line = bytes((row[i] << 4) | row[i + 1] for i in range(0, len(row), 2))
            else:  # 1
                v = 0
                for i, p in enumerate(row):
                    v |= p << (7 - i)
                line = bytes((v,))
            line += b"\0" * (-len(line) % 4)
            data += line
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, bits, compression, len(data), 2835, 2835,
                       len(palette or []), 0)
    return header + info + pal + data


def indexed():
    palette = [c for row in RGB for c in row]
    rows = [[palette.index(c) for c in row] for row in RGB]
    return palette, rows


def rle8():
    palette, rows = indexed()
    data = b""
    for row in reversed(rows):
        data += b"".join(bytes((1, p)) for p in row)  # runs of one
        data += b"\0\0"  # end of line
    data += b"\0\1"  # end of bitmap
    return bmp(8, None, palette, 1, data)


def ico(sizes):
    images = []
    for n in sizes:
        pixels = b""
        for y in reversed(range(n)):
            for x in range(n):
                # the top-left quarter red, the rest blue; the last column transparent
                r, g, b = (255, 0, 0) if x < n // 2 and y < n // 2 else (0, 0, 255)
                pixels += bytes((b, g, r, 0 if x == n - 1 else 255))
        mask = b"\0" * (((n + 31) // 32) * 4 * n)
        info = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        images.append(info + pixels + mask)
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


def main():
    palette, rows = indexed()
    bw = [(0, 0, 0), (255, 255, 255)]
    fixtures = {
        "bmp24": bmp(24, RGB),
        "bmp8": bmp(8, rows, palette),
        "bmp4": bmp(4, rows, palette + [(0, 0, 0)] * 8),
        "bmp1": bmp(1, [[0, 1, 0, 1], [1, 0, 1, 0]], bw),
        "rle8": rle8(),
        "icon": ico([4, 8]),
    }
    for name, data in fixtures.items():
        print(f".resource {name} x:{data.hex().upper()}")
    for name, data in fixtures.items():
        print(f";! file {name}.{'ico' if name == 'icon' else 'bmp'} " + "".join(f"\\x{b:02x}" for b in data))


if __name__ == "__main__":
    main()
