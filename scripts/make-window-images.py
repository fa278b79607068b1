#!/usr/bin/python3
"""Draws the toolbar images and the application icon into resources/images.

The images are committed; run this only to change them (needs Pillow and the
DejaVu fonts). Toolbar images are monochrome glyphs, like template images.
"""
import math
import pathlib

from PIL import Image, ImageDraw, ImageFont

OUT = pathlib.Path(__file__).resolve().parent.parent / "resources" / "images"
SIZE = 64
SS = 4  # supersampling
INK = (60, 60, 64, 255)
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def canvas(size=SIZE):
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def save(img, name, size=SIZE):
    img.resize((size, size), Image.LANCZOS).save(OUT / f"{name}.png")


def s(v):
    return v * SS


def circle_glyph(name, draw_inside):
    img, d = canvas()
    d.ellipse([s(6), s(6), s(58), s(58)], outline=INK, width=s(4))
    draw_inside(d)
    save(img, name)


def page(d, x, y, w, h, fold=12, fill=None):
    pts = [(s(x), s(y)), (s(x + w - fold), s(y)), (s(x + w), s(y + fold)), (s(x + w), s(y + h)), (s(x), s(y + h))]
    d.polygon(pts, fill=fill or (255, 255, 255, 255), outline=INK)
    d.line(pts + [pts[0]], fill=INK, width=s(3), joint="curve")
    d.line([(s(x + w - fold), s(y)), (s(x + w - fold), s(y + fold)), (s(x + w), s(y + fold))], fill=INK, width=s(3))


def picture(d, x, y, w, h):
    d.rectangle([s(x), s(y), s(x + w), s(y + h)], outline=INK, width=s(3))
    d.polygon([(s(x + 2), s(y + h - 2)), (s(x + w * 0.4), s(y + h * 0.35)), (s(x + w * 0.65), s(y + h * 0.7)),
               (s(x + w * 0.8), s(y + h * 0.5)), (s(x + w - 2), s(y + h - 2))], fill=INK)
    r = w * 0.11
    d.ellipse([s(x + w * 0.72 - r), s(y + h * 0.25 - r), s(x + w * 0.72 + r), s(y + h * 0.25 + r)], fill=INK)


def arrow(d, x0, y, x1):
    d.line([(s(x0), s(y)), (s(x1 - 4), s(y))], fill=INK, width=s(4))
    d.polygon([(s(x1), s(y)), (s(x1 - 9), s(y - 7)), (s(x1 - 9), s(y + 7))], fill=INK)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    circle_glyph("Add", lambda d: (d.line([(s(32), s(18)), (s(32), s(46))], fill=INK, width=s(5)),
                                   d.line([(s(18), s(32)), (s(46), s(32))], fill=INK, width=s(5))))
    circle_glyph("Remove", lambda d: d.line([(s(18), s(32)), (s(46), s(32))], fill=INK, width=s(5)))
    circle_glyph("RemoveAll", lambda d: (d.line([(s(21), s(21)), (s(43), s(43))], fill=INK, width=s(5)),
                                         d.line([(s(43), s(21)), (s(21), s(43))], fill=INK, width=s(5))))

    def question(d):
        font = ImageFont.truetype(BOLD, s(34))
        d.text((s(32), s(33)), "?", font=font, fill=INK, anchor="mm")
    circle_glyph("Help", question)

    img, d = canvas()
    cx, cy, ro, ri = 32, 33, 27, 11
    pts = []
    for i in range(10):
        r = ro if i % 2 == 0 else ri
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((s(cx + r * math.cos(a)), s(cy + r * math.sin(a))))
    d.polygon(pts, outline=INK)
    d.line(pts + [pts[0]], fill=INK, width=s(4), joint="curve")
    save(img, "Rating")

    # Convert: a page with a picture badge over its lower corner.
    img, d = canvas()
    page(d, 8, 4, 34, 46, fold=11)
    for y in (18, 25, 32):
        d.line([(s(14), s(y)), (s(30), s(y))], fill=INK, width=s(3))
    d.rectangle([s(28), s(30), s(60), s(58)], fill=(255, 255, 255, 255))
    picture(d, 30, 32, 28, 24)
    save(img, "Convert")

    img, d = canvas()
    page(d, 16, 2, 30, 40, fold=10)
    page(d, 6, 10, 30, 42, fold=10)
    for y in (24, 31, 38):
        d.line([(s(11), s(y)), (s(25), s(y))], fill=INK, width=s(3))
    d.rectangle([s(28), s(30), s(60), s(58)], fill=(255, 255, 255, 255))
    picture(d, 30, 32, 28, 24)
    save(img, "ConvertAll")

    # Application icon: a page turning into a picture, in colour.
    big = 256
    img = Image.new("RGBA", (big * SS, big * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([s(16), s(16), s(240), s(240)], radius=s(44), fill=(37, 99, 235, 255))
    d.rounded_rectangle([s(16), s(16), s(240), s(128)], radius=s(44), fill=(59, 130, 246, 255))
    d.rectangle([s(16), s(90), s(240), s(128)], fill=(59, 130, 246, 255))
    d.rounded_rectangle([s(58), s(44), s(198), s(212)], radius=s(10), fill=(255, 255, 255, 255))
    d.polygon([(s(72), s(190)), (s(118), s(112)), (s(150), s(160)), (s(166), s(138)), (s(184), s(190))],
              fill=(22, 163, 74, 255))
    d.ellipse([s(150), s(70), s(176), s(96)], fill=(250, 204, 21, 255))
    font = ImageFont.truetype(BOLD, s(26))
    d.text((s(88), s(74)), "PDF", font=font, fill=(37, 99, 235, 255), anchor="mm")
    img.resize((big, big), Image.LANCZOS).save(OUT / "pictavel.png")


if __name__ == "__main__":
    main()
