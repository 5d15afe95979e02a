#!/usr/bin/env python3
"""Draws the example's pictures: three icons (one ICO, two GIF) and the
clock face (BMP), each also for dense screens: the ICO holds 32- and
64-pixel entries beside its 16-pixel one, and the GIFs and the face have
NAME@2x.EXT beside them, twice the size. The small icons are pixel art; the
larger ones are drawn from shapes at their own size (rounded corners, round
rings, strokes), not enlarged, so they stay sharp where a 16-pixel icon
would be doubled. Only the standard library; the outputs are committed, so
the demo does not need Python. Run from anywhere:

    python3 examples/make_assets.py
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "data", "Home", "icons")
FACES = os.path.join(HERE, "data", "home")

# One 16-colour palette for every icon; index 15 is never drawn, so it can
# stand for "transparent" in the GIFs.
PALETTE = [
    (0, 0, 0), (255, 255, 255), (48, 96, 192), (200, 40, 40),
    (40, 160, 70), (250, 200, 60), (120, 120, 120), (230, 230, 240),
    (20, 40, 90), (255, 140, 0), (160, 200, 255), (90, 90, 90),
    (0, 0, 0), (0, 0, 0), (0, 0, 0), (255, 0, 255),
]
CLEAR = 15


def canvas(size, fill=CLEAR):
    return [[fill] * size for _ in range(size)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(y0, y1):
        for x in range(x0, x1):
            img[y][x] = c


def disc(img, cx, cy, r, c):
    for y in range(len(img)):
        for x in range(len(img)):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                img[y][x] = c


def clipboard(size):
    """A task list: a blue board with white lines and a green tick."""
    s = size / 16.0
    img = canvas(size)
    rect(img, int(2 * s), int(1 * s), int(14 * s), int(15 * s), 2)
    rect(img, int(3 * s), int(3 * s), int(13 * s), int(14 * s), 1)
    rect(img, int(6 * s), 0, int(10 * s), int(2 * s), 6)
    for row in (5, 8, 11):
        rect(img, int(7 * s), int(row * s), int(12 * s), int((row + 1) * s), 6)
        rect(img, int(4 * s), int(row * s), int(6 * s), int((row + 1) * s), 4)
    return img


def calendar():
    img = canvas(16)
    rect(img, 1, 2, 15, 15, 1)
    rect(img, 1, 2, 15, 5, 3)
    rect(img, 4, 0, 5, 3, 11)
    rect(img, 11, 0, 12, 3, 11)
    for y in (7, 10, 13):
        for x in (3, 6, 9, 12):
            rect(img, x, y - 1, x + 2, y + 1, 6 if (x, y) != (9, 10) else 2)
    # the frame
    for x in range(1, 15):
        img[14][x] = 11
    for y in range(2, 15):
        img[y][1] = img[y][14] = 11
    return img


def alarm():
    """Overdue: an orange disc with a white exclamation mark."""
    img = canvas(16)
    disc(img, 8, 8, 7.5, 3)
    disc(img, 8, 8, 6.2, 9)
    rect(img, 7, 3, 9, 10, 1)
    rect(img, 7, 11, 9, 13, 1)
    return img


# The larger icons: shapes in the 16-unit grid of the small ones, each
# pixel coloured by the shape under its centre, at the icon's own size.


def shaded(size, shapes):
    """shapes: (inside(x, y) in grid units, colour), later ones on top."""
    unit = size / 16.0
    img = canvas(size)
    for py in range(size):
        for px in range(size):
            x, y = (px + 0.5) / unit, (py + 0.5) / unit
            for inside, colour in shapes:
                if inside(x, y):
                    img[py][px] = colour
    return img


def box(x0, y0, x1, y1, r=0.0):
    """A rectangle with corners rounded by r."""
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def stroke(points, width):
    """A line through points, width wide, with round ends and joins."""
    def near(x, y, a, b):
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2
    return lambda x, y: any(near(x, y, a, b) for a, b in zip(points, points[1:]))


def clipboard_large(size):
    """The task list drawn at its size: a rounded board, a clip with its
    hole, three lines each with a green tick."""
    shapes = [(box(2, 1, 14, 15, 1.2), 2), (box(3, 3, 13, 14, 0.5), 1),
              (box(5.5, 0, 10.5, 2.4, 0.8), 6), (ring(8, 1.1, 0.5), 1)]
    for row in (5, 8, 11):
        shapes.append((box(7, row + 0.2, 12, row + 0.8, 0.3), 6))
        shapes.append((stroke([(3.9, row + 0.4), (4.7, row + 1.1), (6.1, row - 0.4)], 0.7), 4))
    return shaded(size, shapes)


def calendar_large(size):
    """The calendar drawn at its size: a page with rounded corners, a red
    head, two rings, rounded days, today in blue."""
    shapes = [(box(1, 2, 15, 15, 1.0), 11), (box(1.6, 2, 14.4, 14.4, 0.6), 1),
              (box(1, 2, 15, 5, 1.0), 3), (box(1, 3.5, 15, 5), 3)]
    for x in (4.5, 11.5):
        shapes.append((box(x - 0.6, 0, x + 0.6, 3.4, 0.6), 11))
    for y in (7, 10, 13):
        for x in (3, 6, 9, 12):
            shapes.append((box(x + 0.1, y - 0.9, x + 1.9, y + 0.9, 0.4), 6 if (x, y) != (9, 10) else 2))
    return shaded(size, shapes)


def alarm_large(size):
    """Overdue drawn at its size: a red ring round an orange disc, the
    exclamation mark with a round end and a round dot."""
    return shaded(size, [(ring(8, 8, 7.5), 3), (ring(8, 8, 6.2), 9),
                         (stroke([(8, 3.8), (8, 9.2)], 1.9), 1), (ring(8, 12, 1.05), 1)])


def write_ico(path, images):
    """4-bit icons: palette, XOR pixels bottom row first, then the AND mask
    (1 = transparent) where the pixel is CLEAR."""
    header = struct.pack("<HHH", 0, 1, len(images))
    blobs = []
    for img in images:
        n = len(img)
        info = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, 0, 0, 0, 16, 0)
        pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
        xor_stride = ((n * 4 + 31) // 32) * 4
        and_stride = ((n + 31) // 32) * 4
        xor = b""
        mask = b""
        for y in reversed(range(n)):
            row = bytearray(xor_stride)
            bits = bytearray(and_stride)
            for x in range(n):
                c = img[y][x]
                if c == CLEAR:
                    bits[x // 8] |= 0x80 >> (x % 8)
                    c = 0
                row[x // 2] |= c << (4 if x % 2 == 0 else 0)
            xor += bytes(row)
            mask += bytes(bits)
        blobs.append((n, info + pal + xor + mask))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for n, blob in blobs:
        entries += struct.pack("<BBBBHHII", n, n, 16, 0, 1, 4, len(blob), offset + len(data))
        data += blob
    with open(path, "wb") as f:
        f.write(header + entries + data)


def lzw_literal(indices, min_size):
    """GIF image data made of literal codes only: a clear code comes before
    the table would grow past the first code width, so every code has the
    same width. Larger than real compression, but any decoder reads it."""
    clear = 1 << min_size
    eoi = clear + 1
    width = min_size + 1
    # after a clear, the decoder adds one entry per code after the first;
    # the width grows when the next free code reaches 1 << width
    per_run = (1 << width) - (eoi + 1)
    codes = []
    for i, v in enumerate(indices):
        if i % per_run == 0:
            codes.append(clear)
        codes.append(v)
    codes.append(eoi)
    out = bytearray()
    acc = 0
    nbits = 0
    for c in codes:
        acc |= c << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks.append(len(chunk))
        blocks += chunk
    blocks.append(0)
    return bytes(blocks)


def write_gif(path, img):
    n = len(img)
    data = b"GIF89a" + struct.pack("<HHBBB", n, n, 0x80 | 0x30 | 3, 0, 0)
    data += b"".join(bytes(c) for c in PALETTE)
    # graphic control: transparent index CLEAR
    data += b"\x21\xF9\x04" + struct.pack("<BHB", 0x01, 0, CLEAR) + b"\x00"
    data += b"\x2C" + struct.pack("<HHHHB", 0, 0, n, n, 0)
    data += lzw_literal([v for row in img for v in row], 4)
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


def write_face(path, scale=1):
    """The clock face: a white dial with a blue rim and twelve marks, on a
    magenta ground that the clock leaves out (its top-left pixel); 64
    layout pixels across, drawn with `scale` pixels for each."""
    ground, rim, dial, mark = (255, 0, 255), (48, 96, 192), (250, 250, 255), (20, 40, 90)
    size = 64 * scale
    k = scale
    c = size / 2.0
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            d = math.hypot(dx, dy)
            colour = ground
            if d <= c - 0.5 * k:
                colour = rim
            if d <= c - 3.5 * k:
                colour = dial
                angle = (math.degrees(math.atan2(dx, -dy)) + 360) % 360
                near = min(angle % 30, 30 - angle % 30)
                long_mark = round(angle / 30) % 3 == 0
                if d >= c - (10 if long_mark else 7) * k and near * math.pi / 180 * d < (1.6 if long_mark else 1.0) * k:
                    colour = mark
            row.append(colour)
        pixels.append(row)
    stride = (size * 3 + 3) // 4 * 4
    body = b""
    for row in reversed(pixels):
        line = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in row)
        body += line + b"\x00" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(body), 0, 0, 14 + 40)
    with open(path, "wb") as f:
        f.write(head + info + body)


def main():
    os.makedirs(ICONS, exist_ok=True)
    os.makedirs(FACES, exist_ok=True)
    write_ico(os.path.join(ICONS, "tasks.ico"), [clipboard(16), clipboard_large(32), clipboard_large(64)])
    write_gif(os.path.join(ICONS, "today.gif"), calendar())
    write_gif(os.path.join(ICONS, "today@2x.gif"), calendar_large(32))
    write_gif(os.path.join(ICONS, "overdue.gif"), alarm())
    write_gif(os.path.join(ICONS, "overdue@2x.gif"), alarm_large(32))
    write_face(os.path.join(FACES, "face.bmp"))
    write_face(os.path.join(FACES, "face@2x.bmp"), scale=2)


if __name__ == "__main__":
    main()
