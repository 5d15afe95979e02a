#!/usr/bin/env python3
"""Writes the binary seed inputs of the fuzz targets (pictures, streams, a
registry file) into fuzz/corpus/<target>/. Run it again after changing it;
the XML and iCalendar seeds are written by hand and kept as they are.

Usage: fuzz/corpus/make_seeds.py   (needs cc and libturbojpeg for the JPEG seeds)
"""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- GIF

def lzw_encode(pixels, min_code_size):
    """Variable-width LZW as GIF89a section 22 and appendix F describe it."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code = end + 1
    out, acc, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    emit(clear)
    prefix = b""
    for p in pixels:
        cur = prefix + bytes([p])
        if cur in table:
            prefix = cur
            continue
        emit(table[prefix])
        if next_code < 4096:
            table[cur] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            next_code, width = end + 1, min_code_size + 1
        prefix = bytes([p])
    if prefix:
        emit(table[prefix])
    emit(end)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\0")


def gif(width, height, frames, version=b"89a", colours=4, loop=None, local=False, interlace=False):
    bits = max(1, (colours - 1).bit_length())
    palette = b"".join(bytes([(i * 85) % 256, (i * 51) % 256, (255 - i * 40) % 256]) for i in range(1 << bits))
    out = bytearray(b"GIF" + version + struct.pack("<HHBBB", width, height, 0x80 | (bits - 1) | ((bits - 1) << 4), 0, 0))
    out += palette
    if loop is not None:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\0"
    out += b"\x21\xFE" + sub_blocks(b"seed")
    for n, (fx, fy, fw, fh, delay, trans, dispose) in enumerate(frames):
        if version == b"89a":
            flags = (dispose << 2) | (1 if trans is not None else 0)
            out += b"\x21\xF9\x04" + struct.pack("<BHB", flags, delay, trans or 0) + b"\0"
        packed = (0x40 if interlace else 0) | ((0x80 | (bits - 1)) if local else 0)
        out += b"\x2C" + struct.pack("<HHHHB", fx, fy, fw, fh, packed)
        if local:
            out += palette[::-1]
        pixels = [((x + y + n) % (1 << bits)) for y in range(fh) for x in range(fw)]
        out += bytes([max(2, bits)]) + sub_blocks(lzw_encode(pixels, max(2, bits)))
    return bytes(out + b"\x3B")


# ---------------------------------------------------------------- BMP / ICO

def dib(width, height, bpp, compression=0, top_down=False, colours=None, masks=None, pixels=None, and_mask=False):
    """BITMAPINFOHEADER, palette or masks, and rows (bottom-up unless top_down)."""
    if colours is None:
        colours = (1 << bpp) if bpp <= 8 else 0
    palette = b"".join(bytes([(i * 37) % 256, (i * 91) % 256, (i * 13) % 256, 0]) for i in range(colours))
    stride = ((width * bpp + 31) // 32) * 4
    if pixels is None:
        rows = bytearray()
        for y in range(height):
            row = bytearray(stride)
            for x in range(width):
                v = (x ^ y) & ((1 << min(bpp, 8)) - 1)
                if bpp == 1:
                    row[x // 8] |= (v & 1) << (7 - x % 8)
                elif bpp == 4:
                    row[x // 2] |= (v & 15) << (4 if x % 2 == 0 else 0)
                elif bpp == 8:
                    row[x] = v
                else:
                    n = bpp // 8
                    row[x * n:(x + 1) * n] = bytes([(x * 16) % 256, (y * 16) % 256, 128, 255][:n])
            rows += row
        pixels = bytes(rows)
    if and_mask:
        mask_stride = ((width + 31) // 32) * 4
        pixels += bytes([0xF0] * mask_stride * height)
    h = -height if top_down else height
    if and_mask:
        h = height * 2
    header = struct.pack("<IiiHHIIiiII", 40, width, h, 1, bpp, compression, len(pixels), 2835, 2835, colours, 0)
    return header + palette + (masks or b"") + pixels


def bmp(info):
    off = 14 + 40 + (len(info) - 40 - struct.unpack_from("<I", info, 20)[0])
    return b"BM" + struct.pack("<IHHI", 14 + len(info), 0, 0, off) + info


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"".join(bytes([(x * 8) % 256, (y * 8) % 256, 99, 255 if x > 2 else 0])
                                      for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ico(entries, kind=1):
    out = bytearray(struct.pack("<HHH", 0, kind, len(entries)))
    offset = 6 + 16 * len(entries)
    blobs = b""
    for width, height, colours, bpp, blob in entries:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, colours, 0, 1, bpp, len(blob), offset + len(blobs))
        blobs += blob
    return bytes(out + blobs)


def rle8(width, height):
    rows = bytearray()
    for y in range(height):
        rows += bytes([width // 2, y % 16, 0, width - width // 2]) + bytes(range(width - width // 2))
        if (width - width // 2) % 2:
            rows += b"\0"
        rows += b"\0\0"  # end of line
    return bytes(rows + b"\0\1")


def rle4(width, height):
    rows = bytearray()
    for y in range(height):
        rows += bytes([width, 0x1F & 0xFF]) + b"\0\0"
    return bytes(rows + b"\0\1")


# ---------------------------------------------------------------- PE

def pe(resources, pe64=False):
    """A PE file with one .rsrc section: the resource tree type / id / language
    (each level an IMAGE_RESOURCE_DIRECTORY with id entries), data entries and
    the data. resources: list of (type, id, bytes)."""
    section_rva, section_file = 0x1000, 0x200
    types = sorted({t for t, _, _ in resources})
    by_type = {t: [(i, d) for tt, i, d in resources if tt == t] for t in types}
    at = 16 + 8 * len(types)
    type_dir = {}
    for t in types:
        type_dir[t] = at
        at += 16 + 8 * len(by_type[t])
    lang_dir, data_entry, data_at = {}, {}, {}
    for t in types:
        for i, _ in by_type[t]:
            lang_dir[(t, i)] = at
            at += 16 + 8
    for t in types:
        for i, _ in by_type[t]:
            data_entry[(t, i)] = at
            at += 16
    for t in types:
        for i, d in by_type[t]:
            data_at[(t, i)] = at
            at += (len(d) + 3) & ~3
    sec = bytearray(at)

    def directory(off, ids):
        struct.pack_into("<IIHHHH", sec, off, 0, 0, 0, 0, 0, ids)

    directory(0, len(types))
    for n, t in enumerate(types):
        struct.pack_into("<II", sec, 16 + 8 * n, t, 0x80000000 | type_dir[t])
        directory(type_dir[t], len(by_type[t]))
        for m, (i, d) in enumerate(by_type[t]):
            struct.pack_into("<II", sec, type_dir[t] + 16 + 8 * m, i, 0x80000000 | lang_dir[(t, i)])
            directory(lang_dir[(t, i)], 1)
            struct.pack_into("<II", sec, lang_dir[(t, i)] + 16, 1033, data_entry[(t, i)])
            struct.pack_into("<IIII", sec, data_entry[(t, i)], section_rva + data_at[(t, i)], len(d), 0, 0)
            sec[data_at[(t, i)]:data_at[(t, i)] + len(d)] = d
    head = bytearray(section_file)
    head[0:2] = b"MZ"
    struct.pack_into("<I", head, 0x3C, 0x40)
    optional_size = 240 if pe64 else 224
    struct.pack_into("<4sHHIIIHH", head, 0x40, b"PE\0\0", 0x8664 if pe64 else 0x14C, 1, 0, 0, 0, optional_size, 0x102)
    opt = 0x40 + 24
    struct.pack_into("<H", head, opt, 0x20B if pe64 else 0x10B)
    dirs = opt + (112 if pe64 else 96)
    struct.pack_into("<I", head, dirs - 4, 16)
    struct.pack_into("<II", head, dirs + 16, section_rva, len(sec))
    section = opt + optional_size
    struct.pack_into("<8sIIII", head, section, b".rsrc", len(sec), section_rva, len(sec), section_file)
    return bytes(head + sec)


def group_icon(entries):
    """RT_GROUP_ICON data: (width, bpp, bytes, id) per entry."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    for width, bpp, size, ident in entries:
        out += struct.pack("<BBBBHHIH", width % 256, width % 256, 0, 0, 1, bpp, size, ident)
    return out


def program(pe64=False):
    icons = {1: dib(16, 16, 4, and_mask=True), 2: dib(32, 32, 24, colours=0, and_mask=True),
             3: dib(16, 16, 8, and_mask=True), 4: png(20, 20)}
    res = [(3, i, d) for i, d in icons.items()]
    res.append((14, 100, group_icon([(16, 4, len(icons[1]), 1), (32, 24, len(icons[2]), 2)])))
    res.append((14, 101, group_icon([(16, 8, len(icons[3]), 3), (20, 32, len(icons[4]), 4), (48, 32, 9, 77)])))
    return pe(res, pe64)


# ---------------------------------------------------------------- JPEG

JPEG_WRITER = r"""
#include <stdio.h>
#include <stdlib.h>
#include <turbojpeg.h>
int main(int argc, char** argv) {
    int w = atoi(argv[2]), h = atoi(argv[3]), sub = atoi(argv[4]), gray = sub == TJSAMP_GRAY;
    int ps = gray ? 1 : 3;
    unsigned char* px = malloc((size_t)w * h * ps);
    for (int y = 0; y < h; ++y) for (int x = 0; x < w; ++x) for (int c = 0; c < ps; ++c)
        px[(y * w + x) * ps + c] = (unsigned char)(x * 16 + y * 8 + c * 60);
    tjhandle t = tjInitCompress();
    unsigned char* out = NULL; unsigned long size = 0;
    int flags = atoi(argv[5]) ? TJFLAG_PROGRESSIVE : 0;
    if (tjCompress2(t, px, w, 0, h, gray ? TJPF_GRAY : TJPF_RGB, &out, &size, sub, 75, flags)) return 1;
    FILE* f = fopen(argv[1], "wb"); fwrite(out, 1, size, f); fclose(f);
    return 0;
}
"""


def jpegs():
    with tempfile.TemporaryDirectory() as tmp:
        src, exe = os.path.join(tmp, "w.c"), os.path.join(tmp, "w")
        with open(src, "w") as f:
            f.write(JPEG_WRITER)
        subprocess.run(["cc", src, "-o", exe, "-lturbojpeg"], check=True)
        for name, w, h, sub, prog in [("rgb420_16x16.jpg", 16, 16, 2, 0), ("gray_9x7.jpg", 9, 7, 3, 0),
                                      ("rgb444_progressive_12x10.jpg", 12, 10, 0, 1), ("rgb422_33x17.jpg", 33, 17, 1, 0)]:
            path = os.path.join(tmp, name)
            subprocess.run([exe, path, str(w), str(h), str(sub), str(prog)], check=True)
            with open(path, "rb") as f:
                put("jpeg", name, f.read())


# ---------------------------------------------------------------- streams

def utf16(text):
    return text.encode("utf-16-le")


def config_stream(plugin, default="<default/>", scheme="<scheme/>"):
    text = "<pnxml>" + scheme + default + plugin + "</pnxml>"
    units = len(text) + 1 + 82
    return struct.pack("<III", 1, 3, units) + utf16(text) + b"\0\0" * (1 + 82)


def logfont(height, weight, italic, face):
    face_units = utf16(face)[:62]
    return (struct.pack("<iiiii", height, 0, 0, 0, weight) + bytes([italic, 0, 0, 0, 0, 0, 0, 0])
            + face_units + b"\0" * (64 - len(face_units)))


def clock_settings(height=64, centre=(32, 32), radius=32, trans=0xC0C0C0, image="", image_xy=(0, 0),
                   hour=(55, 8, 0x102030, 0x000000), minute=(75, 7, 0x203040, 0x000000),
                   clock=(0, 0, 0), date=(0, 0, 0), at=(0, 0, 0), font=(-12, 400, 0, "DejaVu Sans"),
                   border=(0, 1), padding=4, text=0):
    path = utf16(image)[:522]
    out = struct.pack("<iiiiI", height, centre[0], centre[1], radius, trans) + path + b"\0" * (524 - len(path))
    out += struct.pack("<ii", *image_xy) + struct.pack("<iiII", *hour) + struct.pack("<iiII", *minute)
    out += struct.pack("<iii", *clock) + struct.pack("<iii", *date) + struct.pack("<iii", *at)
    out += logfont(*font) + struct.pack("<I", 0) + struct.pack("<Iii", border[0], border[1], padding)
    out += struct.pack("<I", text)
    assert len(out) == 732, len(out)
    return out


def main():
    put("gif", "two_frames_89a.gif", gif(5, 4, [(0, 0, 5, 4, 10, None, 0), (1, 1, 3, 2, 20, 1, 2)], loop=0))
    put("gif", "one_frame_87a.gif", gif(3, 3, [(0, 0, 3, 3, 0, None, 0)], version=b"87a", colours=2))
    put("gif", "local_palette_interlaced.gif", gif(8, 9, [(0, 0, 8, 9, 0, 3, 1)], colours=16, local=True, interlace=True))
    put("gif", "frames_outside_screen.gif", gif(4, 4, [(2, 2, 5, 5, 5, 0, 3), (0, 0, 4, 4, 5, None, 0)]))
    put("gif", "wide_codes_40x30.gif", gif(40, 30, [(0, 0, 40, 30, 0, None, 0)], colours=256))

    put("ico", "two_entries.ico", ico([(16, 16, 16, 4, dib(16, 16, 4, and_mask=True)),
                                        (32, 32, 0, 32, dib(32, 32, 32, colours=0, and_mask=True))]))
    put("ico", "mono_and_8bit.ico", ico([(8, 8, 2, 1, dib(8, 8, 1, and_mask=True)),
                                          (4, 4, 0, 8, dib(4, 4, 8, and_mask=True))]))
    put("ico", "png_entry.ico", ico([(6, 5, 0, 32, png(6, 5))]))
    put("ico", "cursor_24bit.cur", ico([(3, 3, 0, 24, dib(3, 3, 24, colours=0, and_mask=True))], kind=2))

    put("bmp", "pal1_9x5.bmp", bmp(dib(9, 5, 1)))
    put("bmp", "pal4_7x3.bmp", bmp(dib(7, 3, 4)))
    put("bmp", "pal8_topdown_5x4.bmp", bmp(dib(5, 4, 8, top_down=True)))
    put("bmp", "rgb24_3x3.bmp", bmp(dib(3, 3, 24, colours=0)))
    put("bmp", "rgb32_2x2.bmp", bmp(dib(2, 2, 32, colours=0)))
    put("bmp", "bitfields565_4x2.bmp", bmp(dib(4, 2, 16, compression=3, colours=0,
                                               masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F))))
    put("bmp", "rle8_6x3.bmp", bmp(dib(6, 3, 8, compression=1, pixels=rle8(6, 3))))
    put("bmp", "rle4_6x2.bmp", bmp(dib(6, 2, 4, compression=2, pixels=rle4(6, 2))))
    put("jpeg", "tiny.png", png(4, 3))
    put("jpeg", "tiny.gif", gif(3, 2, [(0, 0, 3, 2, 0, None, 0)]))
    put("jpeg", "tiny.bmp", bmp(dib(3, 2, 24, colours=0)))
    jpegs()

    put("pe_icon", "two_groups_pe32.exe", program())
    put("pe_icon", "two_groups_pe64.dll", program(pe64=True))
    put("pe_icon", "no_icons.exe", pe([(16, 1, b"version")]))
    put("pe_icon", "icon_file.ico", ico([(16, 16, 16, 4, dib(16, 16, 4, and_mask=True))]))

    for name, text in [("target.lnk", "8#prog.exe"), ("quoted_target.lnk", '21#"prog.exe" -argument'),
                       ("icon_file.lnk", "19#\\Windows\\x.exe?icon.ico,0"),
                       ("icon_negative_index.lnk", "17#prog.exe?prog.exe,-1"),
                       ("shell_command.lnk", "8#:MSFUZZ"), ("unknown_command.lnk", "6#:OTHER"),
                       ("no_count.lnk", "#prog.exe"), ("long_count.lnk", "99999999999#icon.ico\r\n")]:
        put("shortcut", name, text.encode())

    put("config_stream", "labels.bin", config_stream(
        "<plugin clsid='{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}' height='40'><label y='0'>Open: <pendingTasks/>"
        "</label><label y='19' halign='right'><overdueTasks/> overdue</label><action target='tasks.exe'/></plugin>",
        "<default font-size='12' fgcolor='COLOR_HOMETEXT' b-border-width='1'/>",
        "<scheme><color name='COLOR_HOMETEXT' value='#102030'/></scheme>"))
    put("config_stream", "formats.bin", config_stream(
        "<plugin height='30' bgcolor='#FFFFFF' t-border-width='2' t-border-color='#FF0000'>"
        "<format state='selected' bgcolor='COLOR_HOMEHIGHLIGHT' fgcolor='#FFFFFF'/>"
        "<label x='4' w='100' h='14' valign='bottom'><text font-weight='bold' font-style='italics'>"
        "<todaysTasks/></text> / <tomorrowsTasks/> / <yesterdaysTasks/> / <completedTasks/></label></plugin>"))
    put("config_stream", "icon.bin", config_stream(
        "<plugin height='20'><label><icon filename='icons/tasks.ico' iconsize='small' padding-right='2'/>"
        "<icon filename='missing.gif'/><pendingTasks/></label></plugin>"))
    put("config_stream", "empty_text.bin", struct.pack("<III", 1, 3, 0))

    put("clock_settings", "defaults.bin", clock_settings())
    put("clock_settings", "everything_on.bin", clock_settings(
        height=76, centre=(38, 38), radius=30, clock=(2, 84, 8), date=(2, 84, 30), at=(1, 84, 50),
        font=(14, 700, 1, "DejaVu Sans"), border=(0x808080, 2), text=0x1C2430))
    put("clock_settings", "face_image.bin", clock_settings(image="face.bmp", image_xy=(2, 2), trans=0xFF00FF,
                                                           clock=(1, 70, 4)))
    put("clock_settings", "odd_values.bin", clock_settings(height=-5, radius=0, hour=(0, 0, 0, 0),
                                                           minute=(1000, -3, 0, 0), date=(7, -100, 5000)))

    put("registry", "classes.reg", (
        "homescreen-registry 1\n"
        "# written by hand\n"
        "[HKEY_CLASSES_ROOT\\CLSID\\{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}]\n"
        "@=sz:\"Pennant Plugin\"\n"
        "[HKEY_CLASSES_ROOT\\CLSID\\{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}\\InprocServer32]\n"
        "@=sz:\"/opt/home/pennant.so\"\n"
        "\"ThreadingModel\"=expand_sz:\"Apartment\\t\\x41\"\n"
        "[HKEY_CURRENT_USER\\ControlPanel\\Home]\n"
        "\"ColorScheme\"=sz:\"\\\\Windows\\\\scheme.xml\"\n"
        "\"Scheme\"=dword:0000002a\n"
        "\"Blob\"=hex(3):01,ff,00\n"
        "\"Odd\"=hex(7):61,00,00,00,00,00\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Percent%25Key%0A]\n"
        "\n").encode())
    put("registry", "empty.reg", b"homescreen-registry 1\n")


if __name__ == "__main__":
    main()
