#!/usr/bin/env python3
"""Typesets the Pictavel user manual as a PDF.

Reads resources/manual/manual.md, a small Markdown subset:

    # Heading            (the first one is the document title)
    ## Subheading
    - bullet item        (following non-blank lines continue the item)
    paragraph text       (lines up to a blank line form one paragraph)
    **bold**             (inline, anywhere in text)

and writes "resources/Pictavel User Manual.pdf": A4 pages, the standard
Helvetica and Helvetica-Bold fonts in WinAnsiEncoding (not embedded, so every
viewer has them), ragged-right text wrapped with the fonts' AFM widths,
page numbers in the footer and an outline of the headings.

Standard library only, so the manual can be rebuilt on any machine with a
plain python3:

    scripts/make-manual.py [--input FILE.md] [--output FILE.pdf]

Set SOURCE_DATE_EPOCH to stamp a creation date; without it the PDF carries
none, so rebuilding an unchanged manual gives the same bytes.
"""

import argparse
import datetime
import hashlib
import os
import re
import sys
import tempfile
import zlib
from dataclasses import dataclass, field

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_INPUT = os.path.join(REPO, "resources", "manual", "manual.md")
DEFAULT_OUTPUT = os.path.join(REPO, "resources", "Pictavel User Manual.pdf")
TITLE = "Pictavel User Manual"

# Advance widths (1/1000 em) of the codes 32 to 126 in WinAnsiEncoding, from
# the Adobe Core 14 AFM files. Codes 39 and 96 are quotesingle and grave in
# WinAnsi, not the quoteright and quoteleft of the AFM's StandardEncoding.
HELVETICA_WIDTHS = [
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  # 32-47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  # 48-63
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  # 64-79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  # 80-95
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  # 96-111
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,  # 112-126
]
HELVETICA_BOLD_WIDTHS = [
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,  # 32-47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,  # 48-63
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,  # 64-79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,  # 80-95
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,  # 96-111
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584,  # 112-126
]
assert len(HELVETICA_WIDTHS) == len(HELVETICA_BOLD_WIDTHS) == 95

# The few characters beyond ASCII that the manual may use: their WinAnsi code
# and their widths in (Helvetica, Helvetica-Bold). Anything else is refused,
# so that no character silently turns into a wrong glyph.
EXTRA_CHARACTERS = {
    "\u00a0": (0xA0, 278, 278),  # no-break space
    "\u00a9": (0xA9, 737, 737),  # copyright
    "\u00b0": (0xB0, 400, 400),  # degree
    "\u00d7": (0xD7, 584, 584),  # multiplication sign
    "\u2013": (0x96, 556, 556),  # en dash
    "\u2014": (0x97, 1000, 1000),  # em dash
    "\u2018": (0x91, 222, 278),  # left single quote
    "\u2019": (0x92, 222, 278),  # right single quote
    "\u201c": (0x93, 333, 500),  # left double quote
    "\u201d": (0x94, 333, 500),  # right double quote
    "\u2022": (0x95, 350, 350),  # bullet
    "\u2026": (0x85, 1000, 1000),  # ellipsis
}

REGULAR, BOLD = "F1", "F2"
FONT_NAMES = {REGULAR: "Helvetica", BOLD: "Helvetica-Bold"}
FONT_WIDTHS = {REGULAR: HELVETICA_WIDTHS, BOLD: HELVETICA_BOLD_WIDTHS}

# Page geometry and styles, in points.
PAGE_WIDTH, PAGE_HEIGHT = 595, 842  # A4
MARGIN_LEFT = MARGIN_RIGHT = 66
MARGIN_TOP = 68
MARGIN_BOTTOM = 72
FOOTER_BASELINE = 40
TEXT_WIDTH = PAGE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT
BULLET_INDENT = 8  # where the bullet sits
ITEM_INDENT = 20  # where the item's text starts


@dataclass(frozen=True)
class Style:
    font: str
    size: float
    leading: float
    space_before: float
    space_after: float


STYLES = {
    "title": Style(BOLD, 24, 30, 0, 14),
    "h1": Style(BOLD, 15, 19, 14, 5),
    "h2": Style(BOLD, 12, 15, 8, 3),
    "para": Style(REGULAR, 10.5, 14, 0, 6),
    "item": Style(REGULAR, 10.5, 14, 0, 3),
}


class ManualError(Exception):
    pass


def encode_char(ch, where):
    """WinAnsi byte of one character."""
    if " " <= ch <= "~":
        return ord(ch)
    if ch in EXTRA_CHARACTERS:
        return EXTRA_CHARACTERS[ch][0]
    raise ManualError(f"{where}: character U+{ord(ch):04X} is not supported "
                      "(use ASCII or one of the marks in EXTRA_CHARACTERS)")


def char_width(ch, font):
    """Width of one character in 1/1000 em."""
    if " " <= ch <= "~":
        return FONT_WIDTHS[font][ord(ch) - 32]
    return EXTRA_CHARACTERS[ch][1 if font == REGULAR else 2]


def text_width(text, font, size):
    return sum(char_width(ch, font) for ch in text) * size / 1000.0


# ---------------------------------------------------------------- parsing

@dataclass
class Block:
    kind: str  # "title", "h1", "h2", "para" or "item"
    text: str
    line_number: int


def parse_markdown(source):
    """The blocks of the manual, in order."""
    blocks = []
    current = None
    for number, raw in enumerate(source.splitlines(), start=1):
        line = raw.rstrip()
        if line.startswith("\t"):
            raise ManualError(f"line {number}: tabs are not supported")
        stripped = line.strip()
        if not stripped:
            current = None
            continue
        heading = re.match(r"^(#{1,2})\s+(.*)$", stripped)
        if heading:
            if len(heading.group(1)) == 1:
                kind = "title" if not blocks else "h1"
            else:
                kind = "h2"
            blocks.append(Block(kind, heading.group(2).strip(), number))
            current = None
            continue
        if stripped.startswith("#"):
            raise ManualError(f"line {number}: only # and ## headings are supported")
        if stripped.startswith("- "):
            current = Block("item", stripped[2:].strip(), number)
            blocks.append(current)
            continue
        if current is not None and current.kind in ("para", "item"):
            current.text += " " + stripped
            continue
        current = Block("para", stripped, number)
        blocks.append(current)
    if not blocks or blocks[0].kind != "title":
        raise ManualError("the manual must start with a # title")
    return blocks


def inline_runs(text, base_font, where):
    """Splits text at ** markers into (text, font) runs."""
    parts = text.split("**")
    if len(parts) % 2 == 0:
        raise ManualError(f"{where}: unbalanced ** in {text!r}")
    runs = []
    for index, part in enumerate(parts):
        if part:
            runs.append((part, BOLD if index % 2 == 1 else base_font))
    return runs


# ---------------------------------------------------------------- layout

@dataclass
class Word:
    pieces: list  # [(text, font)], set without space between them
    width: float


@dataclass
class Line:
    x: float  # left edge of the text
    pieces: list = field(default_factory=list)  # [(x, text, font, size)]


def split_words(runs, size):
    """Words of the runs; a word may change font in its middle."""
    words = []
    current = []
    for text, font in runs:
        for index, chunk in enumerate(re.split(r"( +)", text)):
            if index % 2 == 1:  # a run of spaces ends the word
                if current:
                    words.append(current)
                    current = []
                continue
            if chunk:
                current.append((chunk, font))
    if current:
        words.append(current)
    return [Word(pieces, sum(text_width(t, f, size) for t, f in pieces)) for pieces in words]


def break_long_word(word, size, limit):
    """Cuts a word wider than the line into parts that fit."""
    parts, pieces, width = [], [], 0.0
    for text, font in word.pieces:
        for ch in text:
            w = text_width(ch, font, size)
            if pieces and width + w > limit:
                parts.append(Word(pieces, width))
                pieces, width = [], 0.0
            if pieces and pieces[-1][1] == font:
                pieces[-1] = (pieces[-1][0] + ch, font)
            else:
                pieces.append((ch, font))
            width += w
    if pieces:
        parts.append(Word(pieces, width))
    return parts


def wrap(runs, size, limit):
    """Lines of words, each line at most `limit` wide."""
    space = text_width(" ", REGULAR, size)  # 278 in both fonts
    words = []
    for word in split_words(runs, size):
        words.extend(break_long_word(word, size, limit) if word.width > limit else [word])
    lines, line, width = [], [], 0.0
    for word in words:
        needed = word.width if not line else width + space + word.width
        if line and needed > limit:
            lines.append(line)
            line, width = [word], word.width
        else:
            line.append(word)
            width = needed
    if line:
        lines.append(line)
    return lines


def place_line(words, x, size):
    """Positions the pieces of one line, merging neighbours of one font."""
    space = text_width(" ", REGULAR, size)  # the same in both fonts
    line = Line(x)
    cursor = x
    for index, word in enumerate(words):
        for piece_index, (text, font) in enumerate(word.pieces):
            starts_word = index > 0 and piece_index == 0
            if starts_word:
                cursor += space
            if line.pieces and line.pieces[-1][2] == font:
                px, previous_text, _, _ = line.pieces[-1]
                line.pieces[-1] = (px, previous_text + (" " if starts_word else "") + text, font, size)
            else:
                line.pieces.append((cursor, text, font, size))
            cursor += text_width(text, font, size)
    return line


@dataclass
class Page:
    lines: list = field(default_factory=list)  # [(y, Line)]
    bullets: list = field(default_factory=list)  # [(x, y, size)]
    rules: list = field(default_factory=list)  # [(x0, x1, y, width)]


@dataclass
class OutlineEntry:
    title: str
    level: int  # 1 or 2
    page_index: int
    top: float  # y of the heading's top


def wrapped_lines(block):
    """The block's text broken into lines of words."""
    style = STYLES[block.kind]
    where = f"line {block.line_number}"
    for ch in block.text:
        encode_char(ch, where)
    indent = ITEM_INDENT if block.kind == "item" else 0
    return wrap(inline_runs(block.text, style.font, where), style.size, TEXT_WIDTH - indent)


def lines_kept_together(count):
    """Lines of a block that must share a page: a block of up to three lines
    stays whole; a longer one keeps at least two lines on each side of a
    page break."""
    return count if count <= 3 else 2


def layout(blocks):
    """Pages with positioned lines, and the outline of the headings."""
    pages = [Page()]
    outline = []
    top = PAGE_HEIGHT - MARGIN_TOP
    y = top  # top of the space still free on the page
    previous = None
    wrapped = [wrapped_lines(block) for block in blocks]
    list_gap = 3  # extra space between a list and the text around it

    def new_page():
        nonlocal y
        pages.append(Page())
        y = top

    for index, block in enumerate(blocks):
        style = STYLES[block.kind]
        lines = wrapped[index]
        indent = ITEM_INDENT if block.kind == "item" else 0

        # Space before, except at the top of a page; list items follow one
        # another closely but a list stands apart from the text around it.
        gap = style.space_before if y < top else 0
        if y < top and previous is not None and (previous.kind == "item") != (block.kind == "item"):
            gap += list_gap
        # A heading stays on the page of the first lines that follow it.
        if block.kind in ("title", "h1", "h2"):
            needed = gap + len(lines) * style.leading
            if index + 1 < len(blocks):
                following = STYLES[blocks[index + 1].kind]
                needed += (following.space_before + list_gap
                           + lines_kept_together(len(wrapped[index + 1])) * following.leading)
        else:
            needed = gap + lines_kept_together(len(lines)) * style.leading
        if y - needed < MARGIN_BOTTOM and y < top:
            new_page()
            gap = 0
        y -= gap

        if block.kind in ("h1", "h2"):
            outline.append(OutlineEntry(block.text.replace("**", ""), 1 if block.kind == "h1" else 2,
                                        len(pages) - 1, y + 2))

        # Where the block breaks to the next page, if it does.
        fitting = int((y - MARGIN_BOTTOM) // style.leading)
        break_at = None
        if fitting < len(lines):
            break_at = min(fitting, len(lines) - lines_kept_together(len(lines)))
            if break_at < 2:
                break_at = 0
        for line_index, words in enumerate(lines):
            if (line_index == break_at and y < top) or y - style.leading < MARGIN_BOTTOM:
                new_page()
            # Baseline sits a little above the bottom of the line's box.
            baseline = y - style.leading + (style.leading - style.size) * 0.5 + style.size * 0.2
            pages[-1].lines.append((baseline, place_line(words, MARGIN_LEFT + indent, style.size)))
            if block.kind == "item" and line_index == 0:
                pages[-1].bullets.append((MARGIN_LEFT + BULLET_INDENT, baseline, style.size))
            y -= style.leading
        if block.kind == "title":
            pages[-1].rules.append((MARGIN_LEFT, PAGE_WIDTH - MARGIN_RIGHT, y - 4, 0.8))
            y -= 4
        y -= style.space_after
        previous = block
    return pages, outline


# ---------------------------------------------------------------- PDF output

def pdf_string(text):
    """A PDF literal string of WinAnsi text."""
    data = bytes(encode_char(ch, "text") for ch in text)
    data = data.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")
    return b"(" + data + b")"


def fmt(number):
    text = f"{number:.2f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def text_op(x, y, text, font, size):
    return (f"BT /{font} {fmt(size)} Tf 1 0 0 1 {fmt(x)} {fmt(y)} Tm ".encode()
            + pdf_string(text) + b" Tj ET\n")


def page_content(page, number, count):
    out = bytearray(b"0 g\n")
    for y, line in page.lines:
        for x, text, font, size in line.pieces:
            out += text_op(x, y, text, font, size)
    for x, y, size in page.bullets:
        out += text_op(x, y, "\u2022", REGULAR, size)
    for x0, x1, y, width in page.rules:
        out += f"{fmt(width)} w {fmt(x0)} {fmt(y)} m {fmt(x1)} {fmt(y)} l S\n".encode()
    # Footer: a hairline, the manual's title on the left, the page on the right.
    out += b"q 0.45 g 0.45 G\n"
    rule_y = FOOTER_BASELINE + 12
    out += f"0.5 w {fmt(MARGIN_LEFT)} {fmt(rule_y)} m {fmt(PAGE_WIDTH - MARGIN_RIGHT)} {fmt(rule_y)} l S\n".encode()
    out += text_op(MARGIN_LEFT, FOOTER_BASELINE, TITLE, REGULAR, 8.5)
    label = f"Page {number} of {count}"
    out += text_op(PAGE_WIDTH - MARGIN_RIGHT - text_width(label, REGULAR, 8.5), FOOTER_BASELINE, label, REGULAR, 8.5)
    out += b"Q\n"
    return bytes(out)


class PdfWriter:
    """Collects numbered objects and writes them with a correct xref table."""

    def __init__(self):
        self.objects = {}

    def reserve(self):
        number = len(self.objects) + 1
        self.objects[number] = None
        return number

    def set(self, number, body):
        self.objects[number] = body if isinstance(body, bytes) else body.encode("latin-1")

    def add(self, body):
        number = self.reserve()
        self.set(number, body)
        return number

    def add_stream(self, data):
        packed = zlib.compress(data, 9)
        return self.add(f"<< /Length {len(packed)} /Filter /FlateDecode >>\nstream\n".encode()
                        + packed + b"\nendstream")

    def serialise(self, root, info):
        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for number in sorted(self.objects):
            offsets[number] = len(out)
            out += f"{number} 0 obj\n".encode() + self.objects[number] + b"\nendobj\n"
        xref_offset = len(out)
        size = len(self.objects) + 1
        out += f"xref\n0 {size}\n".encode()
        out += b"0000000000 65535 f \n"
        for number in range(1, size):
            out += f"{offsets[number]:010d} 00000 n \n".encode()
        digest = hashlib.md5(bytes(out)).hexdigest()
        out += (f"trailer\n<< /Size {size} /Root {root} 0 R /Info {info} 0 R "
                f"/ID [<{digest}> <{digest}>] >>\nstartxref\n{xref_offset}\n%%EOF\n").encode()
        return bytes(out)


def build_outline(writer, outline, page_refs):
    """Outline items for the headings: each # with its ## below it."""
    if not outline:
        return None
    root = writer.reserve()
    numbers = [writer.reserve() for _ in outline]
    # Parent of every entry, and the children of every parent in order.
    parents, children = [], {root: []}
    last_top = None
    for entry, number in zip(outline, numbers):
        parent = root if entry.level == 1 or last_top is None else last_top
        parents.append(parent)
        children.setdefault(parent, []).append(number)
        children.setdefault(number, [])
        if entry.level == 1:
            last_top = number
    for entry, number, parent in zip(outline, numbers, parents):
        siblings = children[parent]
        position = siblings.index(number)
        body = (f"<< /Title {pdf_string(entry.title).decode('latin-1')} /Parent {parent} 0 R "
                f"/Dest [{page_refs[entry.page_index]} 0 R /XYZ {fmt(MARGIN_LEFT)} {fmt(entry.top)} null]")
        if position > 0:
            body += f" /Prev {siblings[position - 1]} 0 R"
        if position + 1 < len(siblings):
            body += f" /Next {siblings[position + 1]} 0 R"
        kids = children[number]
        if kids:
            body += f" /First {kids[0]} 0 R /Last {kids[-1]} 0 R /Count {len(kids)}"
        writer.set(number, body + " >>")
    top_level = children[root]
    writer.set(root, f"<< /Type /Outlines /First {top_level[0]} 0 R /Last {top_level[-1]} 0 R "
                     f"/Count {len(top_level)} >>")
    return root


def build_pdf(pages, outline):
    writer = PdfWriter()
    catalog = writer.reserve()
    pages_root = writer.reserve()
    fonts = {
        name: writer.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /{base} /Encoding /WinAnsiEncoding >>")
        for name, base in FONT_NAMES.items()
    }
    resources = "<< /Font << " + " ".join(f"/{name} {ref} 0 R" for name, ref in fonts.items()) + " >> >>"
    page_refs = []
    for number, page in enumerate(pages, start=1):
        content = writer.add_stream(page_content(page, number, len(pages)))
        page_refs.append(writer.add(
            f"<< /Type /Page /Parent {pages_root} 0 R /MediaBox [0 0 {PAGE_WIDTH} {PAGE_HEIGHT}] "
            f"/Resources {resources} /Contents {content} 0 R >>"))
    writer.set(pages_root, f"<< /Type /Pages /Kids [{' '.join(f'{r} 0 R' for r in page_refs)}] "
                           f"/Count {len(page_refs)} >>")
    outline_root = build_outline(writer, outline, page_refs)
    catalog_body = f"<< /Type /Catalog /Pages {pages_root} 0 R /Lang (en) /ViewerPreferences << /DisplayDocTitle true >>"
    if outline_root is not None:
        catalog_body += f" /Outlines {outline_root} 0 R /PageMode /UseOutlines"
    writer.set(catalog, catalog_body + " >>")

    info = f"<< /Title ({TITLE}) /Subject (How to use Pictavel and pictavel-convert) /Creator (make-manual.py)"
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        stamp = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).strftime("D:%Y%m%d%H%M%SZ")
        info += f" /CreationDate ({stamp}) /ModDate ({stamp})"
    info_ref = writer.add(info + " >>")
    return writer.serialise(catalog, info_ref)


def write_atomically(path, data):
    """Writes under a temporary name in the same folder, then renames."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=".make-manual-", suffix=".pdf", dir=folder)
    try:
        with os.fdopen(handle, "wb") as stream:
            stream.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def main():
    parser = argparse.ArgumentParser(description="Typesets the Pictavel user manual as a PDF.")
    parser.add_argument("--input", default=DEFAULT_INPUT, help="Markdown source (default: %(default)s)")
    parser.add_argument("--output", default=DEFAULT_OUTPUT, help="PDF to write (default: %(default)s)")
    arguments = parser.parse_args()
    try:
        with open(arguments.input, encoding="utf-8") as stream:
            blocks = parse_markdown(stream.read())
        pages, outline = layout(blocks)
        write_atomically(arguments.output, build_pdf(pages, outline))
    except (ManualError, OSError) as error:
        print(f"make-manual.py: {error}", file=sys.stderr)
        return 1
    print(f"{arguments.output}: {len(pages)} pages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
