#!/usr/bin/python3
"""Reads every image of an icon file (.icns or .ico) with Pillow and compares
it with the page image fitted into the same square by Pillow's own resampling
(area average to shrink, bilinear to enlarge).

Usage: icon_images.py ICON PAGE_PNG
Prints one line per image, smallest first:
  width height scale mode band_alpha_max content_alpha_min mean_diff max_diff
band_alpha_max is -1 when the page fills the square."""
import sys

from PIL import Image, ImageChops, ImageStat


def fitted_box(side, page_width, page_height):
    if page_width >= page_height:
        width, height = side, max(1, int(side * page_height / page_width + 0.5))
    else:
        width, height = max(1, int(side * page_width / page_height + 0.5)), side
    left, top = (side - width) // 2, (side - height) // 2
    return left, top, left + width, top + height


def band_alpha_max(alpha, box):
    side = alpha.width
    bands = [(0, 0, side, box[1]), (0, box[3], side, side), (0, 0, box[0], side), (box[2], 0, side, side)]
    values = [alpha.crop(b).getextrema()[1] for b in bands if b[2] > b[0] and b[3] > b[1]]
    return max(values) if values else -1


def main():
    icon_path, page_path = sys.argv[1:3]
    page = Image.open(page_path).convert("RGBA")
    icon = Image.open(icon_path)
    for size in sorted(icon.info["sizes"], key=lambda s: (s[0] * (s[2] if len(s) > 2 else 1), s)):
        icon.size = size
        icon.load()
        image = icon.convert("RGBA")
        box = fitted_box(image.width, *page.size)
        width, height = box[2] - box[0], box[3] - box[1]
        method = Image.BOX if width < page.width else Image.BILINEAR
        expected = page.resize((width, height), method)
        content = image.crop(box)
        diff = ImageChops.difference(content, expected)
        mean = sum(ImageStat.Stat(diff).mean) / 4
        largest = max(high for _, high in diff.getextrema())
        alpha = image.getchannel("A")
        scale = size[2] if len(size) > 2 else 1
        print(image.width, image.height, scale, image.mode, band_alpha_max(alpha, box),
              content.getchannel("A").getextrema()[0], f"{mean:.3f}", largest)


if __name__ == "__main__":
    main()
