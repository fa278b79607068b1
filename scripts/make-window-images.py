#!/usr/bin/python3
"""Draws the toolbar images and the application icon.

The images are committed; run this only to change them (needs Pillow and the
DejaVu fonts). Toolbar images are template images: only their shape counts
(the window paints it in the palette's text colour), so the parts of a glyph
that must stay open are cut out, never painted white. The application icon
goes to resources/images (the window's own) and, in the sizes desktops ask
for and as SVG, to resources/icons/hicolor.
"""
import math
import pathlib

from PIL import Image, ImageDraw, ImageFont

RESOURCES = pathlib.Path(__file__).resolve().parent.parent / "resources"
OUT = RESOURCES / "images"
ICONS = RESOURCES / "icons" / "hicolor"
ICON_ID = "org.pictavel.Pictavel"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
CLEAR = (0, 0, 0, 0)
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
    d.polygon(pts, fill=fill or CLEAR, outline=INK)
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
    d.rectangle([s(28), s(30), s(60), s(58)], fill=CLEAR)
    picture(d, 30, 32, 28, 24)
    save(img, "Convert")

    img, d = canvas()
    page(d, 16, 2, 30, 40, fold=10)
    page(d, 6, 10, 30, 42, fold=10)
    for y in (24, 31, 38):
        d.line([(s(11), s(y)), (s(25), s(y))], fill=INK, width=s(3))
    d.rectangle([s(28), s(30), s(60), s(58)], fill=CLEAR)
    picture(d, 30, 32, 28, 24)
    save(img, "ConvertAll")

    # Application icon: a page turning into a picture, in colour.
    icon = app_icon()
    icon.resize((256, 256), Image.LANCZOS).save(OUT / "pictavel.png")
    for size in ICON_SIZES:
        folder = ICONS / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        icon.resize((size, size), Image.LANCZOS).save(folder / f"{ICON_ID}.png")
    folder = ICONS / "scalable" / "apps"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"{ICON_ID}.svg").write_text(APP_ICON_SVG)


# The application icon on a 256-unit grid; app_icon and APP_ICON_SVG draw the
# same shapes.
BLUE, LIGHT_BLUE = (37, 99, 235), (59, 130, 246)
GREEN, YELLOW = (22, 163, 74), (250, 204, 21)
MOUNTAIN = [(72, 190), (118, 112), (150, 160), (166, 138), (184, 190)]


def app_icon(scale=4):
    big = 256
    img = Image.new("RGBA", (big * scale, big * scale), CLEAR)
    d = ImageDraw.Draw(img)
    u = lambda v: v * scale  # noqa: E731
    d.rounded_rectangle([u(16), u(16), u(240), u(240)], radius=u(44), fill=BLUE + (255,))
    d.rounded_rectangle([u(16), u(16), u(240), u(128)], radius=u(44), fill=LIGHT_BLUE + (255,))
    d.rectangle([u(16), u(90), u(240), u(128)], fill=LIGHT_BLUE + (255,))
    d.rounded_rectangle([u(58), u(44), u(198), u(212)], radius=u(10), fill=(255, 255, 255, 255))
    d.polygon([(u(x), u(y)) for x, y in MOUNTAIN], fill=GREEN + (255,))
    d.ellipse([u(150), u(70), u(176), u(96)], fill=YELLOW + (255,))
    font = ImageFont.truetype(BOLD, u(26))
    d.text((u(88), u(74)), "PDF", font=font, fill=BLUE + (255,), anchor="mm")
    return img


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


APP_ICON_SVG = f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <clipPath id="top"><rect x="0" y="0" width="256" height="128"/></clipPath>
  </defs>
  <rect x="16" y="16" width="224" height="224" rx="44" fill="{hex_colour(BLUE)}"/>
  <rect x="16" y="16" width="224" height="224" rx="44" fill="{hex_colour(LIGHT_BLUE)}" clip-path="url(#top)"/>
  <rect x="58" y="44" width="140" height="168" rx="10" fill="#ffffff"/>
  <polygon points="{' '.join(f'{x},{y}' for x, y in MOUNTAIN)}" fill="{hex_colour(GREEN)}"/>
  <circle cx="163" cy="83" r="13" fill="{hex_colour(YELLOW)}"/>
  <text x="88" y="74" font-family="DejaVu Sans, Verdana, sans-serif" font-weight="bold" font-size="26"
        fill="{hex_colour(BLUE)}" text-anchor="middle" dominant-baseline="central">PDF</text>
</svg>
"""


if __name__ == "__main__":
    main()
