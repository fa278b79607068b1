#!/usr/bin/python3
"""Reads an image file with readers that share no code with Pictavel's
writers: Pillow, and for OpenEXR a small reader of its own (Pillow has none).

Usage: image_probe.py FILE [REFERENCE_PNG | --pixels]
Line 1: width height mode dpi extra
  mode is Pillow's (P, L, RGB, RGBA, 1) or, for OpenEXR, the channel names;
  dpi is "x,y" rounded to 0.01, or "-"; extra is the GIF version and
  transparent index, the OpenEXR sample type, or "-".
With REFERENCE_PNG, line 2: the mean and the largest difference between the
  file's RGB samples and the reference's; for a bilevel file the reference is
  its luma thresholded at half first.
With --pixels, line 2: every pixel, blank-separated, its samples joined by
  commas: R,G,B,A 0..255, or for OpenEXR its channels as stored, as floats.
"""
import functools
import itertools
import struct
import sys
import zlib

from PIL import Image, ImageChops, ImageStat

EXR_MAGIC = b"\x76\x2f\x31\x01"
EXR_HALF = 1
EXR_LINES_PER_CHUNK = {0: 1, 2: 1, 3: 16}  # none, ZIPS, ZIP


def exr_unzip(raw):
    # Undo OpenEXR's ZIP stage: inflate, the byte-delta predictor, then the
    # split of even and odd bytes into two halves.
    t = zlib.decompress(raw)
    t = bytes(itertools.accumulate(t, lambda a, b: (a + b - 128) & 0xFF))
    half = (len(t) + 1) // 2
    out = bytearray(len(t))
    out[0::2], out[1::2] = t[:half], t[half:]
    return bytes(out)


def read_exr(path):
    """(width, height, channel names, rows of per-channel float lists)."""
    data = open(path, "rb").read()
    assert data[:4] == EXR_MAGIC, "not an OpenEXR file"
    pos, attributes = 8, {}
    while data[pos] != 0:
        name_end = data.index(b"\0", pos)
        type_end = data.index(b"\0", name_end + 1)
        (size,) = struct.unpack_from("<i", data, type_end + 1)
        attributes[data[pos:name_end].decode()] = data[type_end + 5:type_end + 5 + size]
        pos = type_end + 5 + size
    pos += 1
    channels, value, p = [], attributes["channels"], 0
    while value[p] != 0:
        end = value.index(b"\0", p)
        (pixel_type,) = struct.unpack_from("<i", value, end + 1)
        assert pixel_type == EXR_HALF, "only half samples are read"
        channels.append(value[p:end].decode())
        p = end + 17
    x0, y0, x1, y1 = struct.unpack("<4i", attributes["dataWindow"])
    width, height = x1 - x0 + 1, y1 - y0 + 1
    lines = EXR_LINES_PER_CHUNK[attributes["compression"][0]]
    chunks = (height + lines - 1) // lines
    rows = []
    for offset in struct.unpack_from("<%dQ" % chunks, data, pos):
        y, size = struct.unpack_from("<ii", data, offset)
        raw = data[offset + 8:offset + 8 + size]
        count = min(lines, y1 - y + 1)
        if size < count * width * 2 * len(channels):  # else stored as it is
            raw = exr_unzip(raw)
        for line in range(count):
            start = line * width * 2 * len(channels)
            rows.append([struct.unpack_from("<%de" % width, raw, start + c * width * 2) for c in range(len(channels))])
    return width, height, channels, rows


@functools.lru_cache(maxsize=None)  # halves take few distinct values
def linear_to_srgb8(value):
    value = min(max(value, 0.0), 1.0)
    encoded = value * 12.92 if value <= 0.0031308 else 1.055 * value ** (1 / 2.4) - 0.055
    return int(encoded * 255 + 0.5)


def exr_as_image(width, height, channels, rows):
    # The colour channels as an 8-bit sRGB image (opaque pages only: the
    # premultiplied colour is taken as it is).
    names = ["Y"] if channels == ["Y"] else ["R", "G", "B"]
    index = [channels.index(n) for n in names]
    samples = bytes(linear_to_srgb8(row[c][x]) for row in rows for x in range(width) for c in index)
    return Image.frombytes("L" if names == ["Y"] else "RGB", (width, height), samples)


def describe_pillow(image):
    dpi = image.info.get("dpi")
    dpi_text = "%.2f,%.2f" % dpi if dpi else "-"
    extra = "-"
    if image.format == "GIF":
        extra = "%s:%s" % (image.info.get("version", b"").decode(), image.info.get("transparency", "none"))
    return "%d %d %s %s %s" % (image.width, image.height, image.mode, dpi_text, extra)


def difference(image, reference_path):
    reference = Image.open(reference_path).convert("RGB")
    if image.mode == "1":
        reference = reference.convert("L").point(lambda v: 0 if v < 128 else 255)
        image = image.convert("L")
    else:
        image = image.convert("RGB")
    diff = ImageChops.difference(image, reference)
    mean = sum(ImageStat.Stat(diff).mean) / len(diff.getbands())
    largest = max(high for _, high in diff.getextrema()) if diff.mode != "L" else diff.getextrema()[1]
    return "%.3f %d" % (mean, largest)


def main():
    path, option = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None
    if open(path, "rb").read(4) == EXR_MAGIC:
        width, height, channels, rows = read_exr(path)
        print("%d %d %s - half" % (width, height, "".join(channels)))
        if option == "--pixels":
            print(" ".join(",".join("%g" % row[c][x] for c in range(len(channels))) for row in rows for x in range(width)))
        elif option:
            print(difference(exr_as_image(width, height, channels, rows), option))
        return
    image = Image.open(path)
    print(describe_pillow(image))
    if option == "--pixels":
        print(" ".join(",".join(map(str, p)) for p in image.convert("RGBA").getdata()))
    elif option:
        print(difference(image, option))


if __name__ == "__main__":
    main()
