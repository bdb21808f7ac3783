# Drawing on a 640 x 480 picture with Pillow's ImageDraw: 100,000 lines and
# 100,000 pixel reads, then a full-picture copy through XOR (the picture
# shifted by one pixel, XORed as one big integer) 100 times; prints a
# checksum of pixels read back.
from PIL import Image, ImageDraw

W, H = 640, 480
img = Image.new("RGB", (W, H), (0xD4, 0xD0, 0xC8))
draw = ImageDraw.Draw(img)
for i in range(100000):
    c = i & 0xFFFFFF
    draw.line([(i % W, 0), ((i * 7) % W, H - 1)], fill=(c & 255, (c >> 8) & 255, c >> 16))
px = img.load()
total = 0
for i in range(100000):
    total += px[i % W, i % H][0]
for _ in range(100):
    shifted = img.crop((1, 0, W + 1, H))
    a = int.from_bytes(img.tobytes(), "little")
    b = int.from_bytes(shifted.tobytes(), "little")
    img = Image.frombytes("RGB", (W, H), (a ^ b).to_bytes(W * H * 3, "little"))
px = img.load()
print(total, sum(px[i, i][0] for i in range(H)))
