#!/usr/bin/python3
"""Draws Nimbrel's artwork: the icons, the header banner, the About padlock and
the contact sheet in docs/.

    res/make_art.py            writes every file
    res/make_art.py --check    fails when a committed file differs from what it draws

The output is committed, so building the program needs no Python. Drawing is
deterministic (no randomness, no timestamps, our own .ico and .bmp writers),
so running the script again reproduces every file byte for byte with the same
Pillow and DejaVu fonts (Debian's python3-pil and fonts-dejavu-core).

Motif: a shield with a padlock; red means blocked, blue unblocked. The
product mark is a red padlock carrying a blue globe. Shapes are drawn at
SUPERSAMPLE times the final size and scaled down, which anti-aliases them.
"""
import argparse
import io
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageEnhance, ImageFont, ImageOps

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
ART = os.path.join(HERE, "art")
SHEET = os.path.join(ROOT, "docs", "artwork.png")

FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

SUPERSAMPLE = 8

# Palette: (light, dark, rim) per state.
RED = ((236, 78, 66), (170, 22, 18), (112, 10, 8))
BLUE = ((78, 160, 255), (16, 84, 196), (8, 48, 122))
SILVER = ((236, 240, 246), (150, 160, 174), (86, 94, 108))
WHITE = (255, 255, 255)


# ---------------------------------------------------------------- drawing helpers

def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def vertical_gradient(size, top, bottom):
    ramp = Image.linear_gradient("L").resize(size, Image.BILINEAR)
    return Image.composite(Image.new("RGBA", size, bottom + (255,)),
                           Image.new("RGBA", size, top + (255,)), ramp)


def horizontal_gradient(size, left, right):
    ramp = Image.linear_gradient("L").rotate(90)
    ramp = ramp.resize(size, Image.BILINEAR)
    return Image.composite(Image.new("RGBA", size, right + (255,)),
                           Image.new("RGBA", size, left + (255,)), ramp)


def paint(canvas, mask, fill):
    """Composites fill (a colour or an RGBA image of the canvas size) through mask."""
    if not isinstance(fill, Image.Image):
        fill = Image.new("RGBA", canvas.size, tuple(fill)[:3] + (255,))
    alpha = fill.getchannel("A")
    layer = fill.copy()
    layer.putalpha(Image.composite(alpha, Image.new("L", canvas.size, 0), mask))
    canvas.alpha_composite(layer)


def new_mask(size):
    mask = Image.new("L", size, 0)
    return mask, ImageDraw.Draw(mask)


def downsample(image, size):
    # Premultiplied alpha, so transparent pixels do not bleed dark fringes.
    return image.convert("RGBa").resize(size, Image.LANCZOS).convert("RGBA")


def bezier(p0, p1, p2, steps=48):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / steps for i in range(steps + 1))]


def shield_outline(x0, y0, x1, y1):
    """A heater shield: raised centre at the top, round flanks, a point at the bottom."""
    def at(u, v):
        return (x0 + u * (x1 - x0), y0 + v * (y1 - y0))
    left = (bezier(at(0.5, 0.0), at(0.26, 0.11), at(0.0, 0.12))
            + bezier(at(0.0, 0.12), at(-0.01, 0.40), at(0.02, 0.52))[1:]
            + bezier(at(0.02, 0.52), at(0.12, 0.86), at(0.5, 1.0))[1:])
    right = [(x0 + x1 - x, y) for x, y in reversed(left[:-1])]
    return left + right


# ---------------------------------------------------------------- motifs

def draw_padlock(canvas, box, body, shackle, closed=True, keyhole=None):
    """A padlock inside box (x0, y0, x1, y1): a rounded body under a U-shaped
    shackle. body and shackle are (light, dark, rim); an open padlock has its
    shackle raised with the right leg out of the body."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    size = canvas.size
    bx0, by0, bx1, by1 = x0, y0 + 0.42 * h, x1, y1
    thick = 0.15 * w
    radius = 0.5 * (0.72 * w - thick)
    cx = x0 + w / 2
    lift = 0 if closed else 0.24 * h
    arc_top = y0 - lift + thick / 2
    legs_from = arc_top + radius
    # Shackle: rim first, then the lighter metal inside it.
    for grow, colour in ((0.06 * w, shackle[2]), (0.0, None)):
        mask, d = new_mask(size)
        t = thick + grow
        d.arc((cx - radius - t / 2, arc_top - t / 2, cx + radius + t / 2, arc_top + 2 * radius + t / 2),
              180, 360, fill=255, width=round(t))
        left_leg_end = by0 + 0.1 * h
        right_leg_end = by0 + 0.1 * h if closed else by0 - 0.2 * h
        d.rectangle((cx - radius - t / 2, legs_from, cx - radius + t / 2, left_leg_end), fill=255)
        d.rectangle((cx + radius - t / 2, legs_from, cx + radius + t / 2, right_leg_end), fill=255)
        if not closed:
            d.ellipse((cx + radius - t / 2, right_leg_end - t / 2, cx + radius + t / 2, right_leg_end + t / 2), fill=255)
        paint(canvas, mask, colour if colour else horizontal_gradient(size, shackle[0], shackle[1]))
        if colour is None:
            # A highlight down the metal.
            hl, dh = new_mask(size)
            dh.arc((cx - radius - t / 4, arc_top - t / 4, cx + radius + t / 4, arc_top + 2 * radius + t / 4),
                   200, 290, fill=255, width=max(1, round(t / 5)))
            paint(canvas, hl, (255, 255, 255))
    # Body: rim, gradient fill, top-left gloss.
    r = 0.14 * w
    mask, d = new_mask(size)
    d.rounded_rectangle((bx0, by0, bx1, by1), radius=r, fill=255)
    paint(canvas, mask, body[2])
    inset = 0.045 * w
    mask, d = new_mask(size)
    d.rounded_rectangle((bx0 + inset, by0 + inset, bx1 - inset, by1 - inset), radius=r - inset, fill=255)
    paint(canvas, mask, vertical_gradient(size, body[0], body[1]))
    gloss, dg = new_mask(size)
    dg.rounded_rectangle((bx0 + inset, by0 + inset, bx1 - inset, by0 + (by1 - by0) * 0.45),
                         radius=r - inset, fill=70)
    paint(canvas, gloss, (255, 255, 255))
    if keyhole:
        kx, ky = cx, by0 + 0.42 * (by1 - by0)
        kr = 0.09 * w
        mask, d = new_mask(size)
        d.ellipse((kx - kr, ky - kr, kx + kr, ky + kr), fill=255)
        d.polygon([(kx - kr * 0.55, ky), (kx + kr * 0.55, ky),
                   (kx + kr * 0.9, ky + 2.6 * kr), (kx - kr * 0.9, ky + 2.6 * kr)], fill=255)
        paint(canvas, mask, keyhole)
    return (bx0, by0, bx1, by1)


def draw_globe(canvas, cx, cy, radius, detailed=True):
    """A blue globe with white meridians and parallels."""
    size = canvas.size
    disc, d = new_mask(size)
    d.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=255)
    rim = radius * 1.1
    outer, d = new_mask(size)
    d.ellipse((cx - rim, cy - rim, cx + rim, cy + rim), fill=255)
    paint(canvas, outer, (255, 255, 255))
    paint(canvas, disc, vertical_gradient(size, BLUE[0], BLUE[1]))
    lines, d = new_mask(size)
    width = max(1, round(radius * (0.09 if detailed else 0.14)))
    d.line((cx - radius, cy, cx + radius, cy), fill=255, width=width)
    d.line((cx, cy - radius, cx, cy + radius), fill=255, width=width)
    d.ellipse((cx - radius * 0.5, cy - radius, cx + radius * 0.5, cy + radius), outline=255, width=width)
    if detailed:
        for v in (-0.55, 0.55):
            half = radius * (1 - v * v) ** 0.5
            d.line((cx - half, cy + v * radius, cx + half, cy + v * radius), fill=255, width=width)
    paint(canvas, Image.composite(lines, Image.new("L", size, 0), disc), (235, 245, 255))
    shine, d = new_mask(size)
    d.ellipse((cx - radius * 0.75, cy - radius * 0.85, cx + radius * 0.15, cy - radius * 0.1), fill=60)
    paint(canvas, Image.composite(shine, Image.new("L", size, 0), disc), (255, 255, 255))


def product_mark(n):
    """The product mark at n x n pixels: a red padlock carrying a blue globe."""
    big = n * SUPERSAMPLE
    canvas = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    pad = 0.05 * big if n >= 32 else 0.02 * big
    box = draw_padlock(canvas, (pad + 0.04 * big, pad * 0.6, big - pad - 0.04 * big, big - pad * 0.6),
                       RED, SILVER, closed=True)
    bx0, by0, bx1, by1 = box
    detailed = n >= 32
    globe_r = (by1 - by0) * (0.34 if detailed else 0.38)
    draw_globe(canvas, (bx0 + bx1) / 2, (by0 + by1) / 2 + 0.02 * big, globe_r, detailed)
    return downsample(canvas, (n, n))


def shield_icon(n, colours, closed):
    """A shield in the state's colour carrying a white padlock, closed or open."""
    big = n * SUPERSAMPLE
    canvas = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    m = 0.04 * big
    x0, y0, x1, y1 = 0.08 * big, m, 0.92 * big, big - m
    outline = shield_outline(x0, y0, x1, y1)
    mask, d = new_mask(canvas.size)
    d.polygon(outline, fill=255)
    paint(canvas, mask, colours[2])
    rim = 0.055 * big
    inner = shield_outline(x0 + rim, y0 + rim, x1 - rim, y1 - rim * 1.5)
    mask, d = new_mask(canvas.size)
    d.polygon(inner, fill=255)
    paint(canvas, mask, vertical_gradient(canvas.size, colours[0], colours[1]))
    # Gloss over the upper left half of the face.
    gloss, d = new_mask(canvas.size)
    d.ellipse((-0.55 * big, -0.75 * big, 0.95 * big, 0.5 * big), fill=64)
    paint(canvas, Image.composite(gloss, Image.new("L", canvas.size, 0), mask), (255, 255, 255))
    # Small icons get a larger padlock so it still reads at 32 pixels.
    lock_w = (0.40 if n > 64 else 0.46) * big
    lock_top = 0.22 if closed else 0.30
    cx = big / 2
    white = ((255, 255, 255), (222, 230, 240), (255, 255, 255))
    draw_padlock(canvas, (cx - lock_w / 2, lock_top * big, cx + lock_w / 2, 0.72 * big),
                 white, white, closed=closed, keyhole=colours[1])
    return downsample(canvas, (n, n))


def help_icon(n):
    """A blue disc with a white question mark."""
    big = n * SUPERSAMPLE
    canvas = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    m = 0.04 * big
    mask, d = new_mask(canvas.size)
    d.ellipse((m, m, big - m, big - m), fill=255)
    paint(canvas, mask, BLUE[2])
    rim = m + 0.07 * big
    face, d = new_mask(canvas.size)
    d.ellipse((rim, rim, big - rim, big - rim), fill=255)
    paint(canvas, face, vertical_gradient(canvas.size, BLUE[0], BLUE[1]))
    gloss, d = new_mask(canvas.size)
    d.ellipse((0.1 * big, 0.02 * big, 0.9 * big, 0.55 * big), fill=60)
    paint(canvas, Image.composite(gloss, Image.new("L", canvas.size, 0), face), (255, 255, 255))
    font = ImageFont.truetype(FONT_BOLD, round(0.68 * big))
    glyph, d = new_mask(canvas.size)
    left, top, right, bottom = d.textbbox((0, 0), "?", font=font)
    d.text(((big - (right - left)) / 2 - left, (big - (bottom - top)) / 2 - top), "?", font=font, fill=255)
    paint(canvas, glyph, WHITE)
    return downsample(canvas, (n, n))


def hover(draw, n, scale=1):
    """The pointer-over image: two pixels larger (at 96 DPI) and a little brighter."""
    image = draw(scale * (n + 2))
    alpha = image.getchannel("A")
    image = ImageEnhance.Brightness(image.convert("RGB")).enhance(1.12).convert("RGBA")
    image.putalpha(alpha)
    return image


def disabled(image):
    """Greyed and washed out, as a disabled control shows."""
    alpha = image.getchannel("A")
    grey = ImageOps.grayscale(image.convert("RGB"))
    grey = Image.blend(grey, Image.new("L", grey.size, 215), 0.45).convert("RGBA")
    grey.putalpha(alpha.point(lambda a: a * 3 // 4))
    return grey


# ---------------------------------------------------------------- bitmaps

def header(width=514, height=103):
    """The banner across the top of the main window. The links of the window
    are drawn over the light strip along its bottom edge."""
    scale = 2
    w, h = width * scale, height * scale
    strip = 17 * scale
    canvas = horizontal_gradient((w, h), (9, 38, 92), (28, 110, 210))
    # A faint large globe on the right, cut by the strip.
    lines, d = new_mask((w, h))
    gx, gy, gr = w - 70 * scale, 40 * scale, 120 * scale
    lw = 2 * scale
    d.ellipse((gx - gr, gy - gr, gx + gr, gy + gr), outline=255, width=lw)
    for k in (0.35, 0.7):
        d.ellipse((gx - gr * k, gy - gr, gx + gr * k, gy + gr), outline=255, width=lw)
    d.line((gx, gy - gr, gx, gy + gr), fill=255, width=lw)
    for v in (-0.5, 0.0, 0.5):
        half = gr * (1 - v * v) ** 0.5
        d.line((gx - half, gy + v * gr, gx + half, gy + v * gr), fill=255, width=lw)
    paint(canvas, lines.point(lambda a: a * 40 // 255), WHITE)
    # Light strip with a red-to-blue accent line along its top, for the black
    # "Get New Version" link. It stops short of the right edge with a slanted
    # end, so the pale "About" link there stands on the dark banner.
    light_end = 452 * scale
    slant = strip
    mask, d = new_mask((w, h))
    d.polygon([(0, h - strip), (light_end, h - strip), (light_end - slant, h), (0, h)], fill=255)
    paint(canvas, mask, vertical_gradient((w, h), (255, 255, 255), (226, 236, 250)))
    mask, d = new_mask((w, h))
    d.polygon([(0, h - strip - 2 * scale), (light_end + 2 * scale, h - strip - 2 * scale),
               (light_end - slant + 2 * scale, h), (light_end - slant, h), (light_end, h - strip - 1),
               (0, h - strip - 1)], fill=255)
    paint(canvas, mask, horizontal_gradient((w, h), RED[0], BLUE[0]))
    mark = product_mark(72 * scale // 2).resize((66 * scale, 66 * scale), Image.LANCZOS)
    canvas.alpha_composite(mark, (16 * scale, 9 * scale))
    d = ImageDraw.Draw(canvas)
    title = ImageFont.truetype(FONT_BOLD, 40 * scale)
    tagline = ImageFont.truetype(FONT_REGULAR, 13 * scale)
    d.text((96 * scale + 2, 10 * scale + 3), "Nimbrel", font=title, fill=(4, 20, 52, 255))
    d.text((96 * scale, 10 * scale), "Nimbrel", font=title, fill=WHITE + (255,))
    d.text((99 * scale, 60 * scale), "Block or unblock ads in every web browser at once",
           font=tagline, fill=(206, 226, 255, 255))
    return canvas.resize((width, height), Image.LANCZOS).convert("RGB")


def padlock_tile(n=72):
    """The About dialog's picture: the product mark on a light rounded tile."""
    scale = SUPERSAMPLE
    big = n * scale
    canvas = Image.new("RGBA", (big, big), (240, 240, 240, 255))
    mask, d = new_mask((big, big))
    d.rounded_rectangle((scale, scale, big - scale, big - scale), radius=12 * scale, fill=255)
    paint(canvas, mask, (176, 186, 200))
    mask, d = new_mask((big, big))
    d.rounded_rectangle((2 * scale, 2 * scale, big - 2 * scale, big - 2 * scale), radius=11 * scale, fill=255)
    paint(canvas, mask, vertical_gradient((big, big), (255, 255, 255), (222, 230, 242)))
    tile = canvas.resize((n, n), Image.LANCZOS)
    mark = product_mark(56)
    tile.alpha_composite(mark, ((n - 56) // 2, (n - 56) // 2))
    return tile.convert("RGB")


# ---------------------------------------------------------------- file formats

# Images this large and larger are stored as PNG inside the .ico, as Windows
# reads them since Vista; a 128-pixel image would take 64 KB as a DIB.
ICO_PNG_FROM = 48


def ico_bytes(images):
    """An .ico file holding each RGBA image: from ICO_PNG_FROM pixels up as a PNG,
    smaller ones as a 32-bit DIB with its AND mask, which every reader takes."""
    count = len(images)
    directory = struct.pack("<HHH", 0, 1, count)
    blobs = []
    offset = 6 + 16 * count
    for image in images:
        w, h = image.size
        blob = png_bytes(image) if w >= ICO_PNG_FROM else icon_dib_bytes(image)
        directory += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return directory + b"".join(blobs)


def icon_dib_bytes(image):
    """One icon image as a 32-bit bottom-up DIB of twice its height: the colour
    rows, then the AND mask, set where the image is fully transparent."""
    w, h = image.size
    pixels = image.tobytes("raw", "BGRA", 0, -1)  # bottom-up rows
    mask_stride = ((w + 31) // 32) * 4
    alpha = image.getchannel("A")
    mask_rows = []
    for y in range(h - 1, -1, -1):
        bits = bytearray(mask_stride)
        for x in range(w):
            if alpha.getpixel((x, y)) == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(bits))
    info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0,
                       len(pixels) + mask_stride * h, 0, 0, 0, 0)
    return info + pixels + b"".join(mask_rows)


def bmp_bytes(image, bpp):
    """An uncompressed bottom-up .bmp of 24 or 32 bits per pixel (alpha opaque)."""
    w, h = image.size
    raw_mode = "BGR" if bpp == 24 else "BGRX"
    source = image.convert("RGB")
    stride = (w * bpp // 8 + 3) & ~3
    rows = source.tobytes("raw", raw_mode, stride, -1)
    if bpp == 32:
        rows = bytes(b if i % 4 != 3 else 255 for i, b in enumerate(rows))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, 0, len(rows), 3780, 3780, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return head + info + rows


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=False, compress_level=9)
    return out.getvalue()


# ---------------------------------------------------------------- the set

def block_shield(n):
    return shield_icon(n, RED, closed=True)


def unblock_shield(n):
    return shield_icon(n, BLUE, closed=False)


def artwork():
    """(resource id, file name, images or bitmap, description) for each resource.
    The toggle button shows the action it offers: while unblocked it reads
    "Block ALL Ads" and carries the red closed shield, and the other way round.
    The status button shows the state itself."""
    app_sizes = (128, 72, 64, 48, 32, 24, 16)
    return [
        (128, "app.ico", [product_mark(n) for n in app_sizes], "application"),
        # The buttons' icons hold their 96-DPI image first and one of twice
        # its size, which the window scales down for 120 to 192 DPI.
        (147, "help.ico", [help_icon(24), help_icon(48)], "help"),
        (148, "help_hover.ico", [hover(help_icon, 24), hover(help_icon, 24, 2)], "help, hover"),
        (151, "toggle_block.ico", [block_shield(32), block_shield(64)], "toggle while unblocked"),
        (152, "toggle_block_disabled.ico", [disabled(block_shield(32)), disabled(block_shield(64))], "disabled"),
        (153, "toggle_block_hover.ico", [hover(block_shield, 32), hover(block_shield, 32, 2)], "hover"),
        (155, "toggle_unblock.ico", [unblock_shield(32), unblock_shield(64)], "toggle while blocked"),
        (156, "toggle_unblock_disabled.ico", [disabled(unblock_shield(32)), disabled(unblock_shield(64))],
         "disabled"),
        (157, "toggle_unblock_hover.ico", [hover(unblock_shield, 32), hover(unblock_shield, 32, 2)], "hover"),
        (158, "status_unblocked.ico", [unblock_shield(128), unblock_shield(256)], "status: unblocked"),
        (160, "status_unblocked_hover.ico", [hover(unblock_shield, 128), hover(unblock_shield, 128, 2)], "hover"),
        (154, "status_blocked.ico", [block_shield(128), block_shield(256)], "status: blocked"),
        (159, "status_blocked_hover.ico", [hover(block_shield, 128), hover(block_shield, 128, 2)], "hover"),
        (141, "header.bmp", header(), "header, 32 bpp"),
        (142, "padlock.bmp", padlock_tile(), "About picture, 24 bpp"),
    ]


def contact_sheet(items):
    """Every image on one sheet, labelled with its resource id and size."""
    label_font = ImageFont.truetype(FONT_REGULAR, 11)
    title_font = ImageFont.truetype(FONT_BOLD, 11)
    width, margin = 1000, 16
    cells = []
    for rid, name, art, note in items:
        images = art if isinstance(art, list) else [art]
        cells.append((rid, note, images))
    sheet = Image.new("RGBA", (width, 1000), (250, 250, 252, 255))
    d = ImageDraw.Draw(sheet)
    x, y, row_h = margin, margin, 0
    for rid, note, images in cells:
        cell_w = sum(i.width for i in images) + 8 * (len(images) - 1)
        cell_w = max(cell_w, d.textlength(note, font=label_font), 60)
        cell_h = max(i.height for i in images) + 34
        if x + cell_w > width - margin:
            x, y, row_h = margin, y + row_h + margin, 0
        ix = x
        base = y + max(i.height for i in images)
        for image in images:
            sheet.alpha_composite(image.convert("RGBA"), (ix, base - image.height))
            ix += image.width + 8
        sizes = ", ".join(str(i.width) if i.width == i.height else f"{i.width} x {i.height}" for i in images)
        d.text((x, base + 4), f"{rid}  ({sizes} px)", font=title_font, fill=(30, 30, 30, 255))
        d.text((x, base + 18), note, font=label_font, fill=(90, 90, 90, 255))
        x += round(cell_w) + 2 * margin
        row_h = max(row_h, cell_h)
    return sheet.crop((0, 0, width, y + row_h + margin)).convert("RGB")


def outputs():
    items = artwork()
    files = {}
    for rid, name, art, note in items:
        if name.endswith(".ico"):
            files[os.path.join(ART, name)] = ico_bytes(art)
        else:
            files[os.path.join(ART, name)] = bmp_bytes(art, 32 if rid == 141 else 24)
    files[SHEET] = png_bytes(contact_sheet(items))
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    args = parser.parse_args()
    stale = []
    for path, data in outputs().items():
        if args.check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except FileNotFoundError:
                same = False
            if not same:
                stale.append(os.path.relpath(path, ROOT))
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            print(os.path.relpath(path, ROOT))
    if stale:
        print("differs from what make_art.py draws: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
