#!/usr/bin/env python3
"""Makes the picture table of the photo tests with Pillow and ImageMagick:
every format and variant the loader reads, each with the pixels a viewer
shows for it (alpha composited over black, EXIF orientation applied).

    makephotos.py OUTPUT_DIR

OUTPUT_DIR/table.txt lists one picture a line:
    NAME WIDTH HEIGHT TOLERANCE EXPECTED
where EXPECTED is the file of raw RGB rows, or "-" for a file that must give
no pixels.  TOLERANCE is the largest difference allowed in a channel (lossy
formats are compared with what Pillow decodes from the same file).
"""
import io
import os
import subprocess
import sys

from PIL import Image, ImageOps

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rows = []


def base(width=13, height=7, alpha=False):
    """An asymmetric picture: every pixel differs, so any turn or mirror shows."""
    im = Image.new("RGBA" if alpha else "RGB", (width, height))
    for y in range(height):
        for x in range(width):
            px = ((x * 19 + 3) % 256, (y * 37 + 11) % 256, (x * 7 + y * 23 + 5) % 256)
            if alpha:
                px += ((x * 29 + y * 53) % 256,)
            im.putpixel((x, y), px)
    return im


def over_black(im):
    """What the loader shows of a picture with alpha."""
    im = im.convert("RGBA")
    px = bytearray()
    for r, g, b, a in im.getdata():
        px += bytes(((r * a + 127) // 255, (g * a + 127) // 255, (b * a + 127) // 255))
    return Image.frombytes("RGB", im.size, bytes(px))


def add(name, expected, tolerance=0):
    if expected is None:
        rows.append(f"{name} 0 0 0 -")
        return
    expected = expected.convert("RGB")
    raw = name + ".rgb"
    with open(os.path.join(out, raw), "wb") as f:
        f.write(expected.tobytes())
    rows.append(f"{name} {expected.width} {expected.height} {tolerance} {raw}")


def path(name):
    return os.path.join(out, name)


def decoded_by_pillow(name):
    """Pillow's reading of a lossy file, turned upright as a viewer shows it."""
    with Image.open(path(name)) as im:
        im.seek(0)
        upright = ImageOps.exif_transpose(im)
        return over_black(upright) if "A" in upright.mode or "transparency" in upright.info else upright.convert("RGB")


def magick(*args):
    subprocess.run(["convert", *args], check=True)


rgb = base()
rgba = base(alpha=True)

# ---- PNG: every colour type and depth.
rgb.save(path("rgb8.png"))
add("rgb8.png", rgb)
rgba.save(path("rgba8.png"))
add("rgba8.png", over_black(rgba))
grey = rgb.convert("L")
grey.save(path("grey8.png"))
add("grey8.png", grey)
greya = Image.merge("LA", (grey, rgba.getchannel("A")))
greya.save(path("greyalpha8.png"))
add("greyalpha8.png", over_black(greya.convert("RGBA")))
onebit = rgb.convert("1", dither=Image.Dither.NONE)
onebit.save(path("grey1.png"))
add("grey1.png", onebit)
pal = rgb.quantize(colors=16, dither=Image.Dither.NONE)
pal.save(path("palette4.png"), bits=4)
add("palette4.png", pal)
pal256 = rgb.quantize(colors=200, dither=Image.Dither.NONE)
pal256.save(path("palette8.png"))
add("palette8.png", pal256)
paltrns = pal256.copy()
paltrns.info["transparency"] = 0
paltrns.save(path("palette-transparent.png"), transparency=0)
add("palette-transparent.png", over_black(paltrns.convert("RGBA")))
# 16 bits a channel: ImageMagick widens each 8-bit value v to v * 257,
# which rounds back to v.
magick(path("rgb8.png"), "-depth", "16", "PNG48:" + path("rgb16.png"))
add("rgb16.png", rgb)
magick(path("rgba8.png"), "-depth", "16", "PNG64:" + path("rgba16.png"))
add("rgba16.png", over_black(rgba))
magick(path("grey8.png"), "-depth", "16", "-define", "png:color-type=0", path("grey16.png"))
add("grey16.png", grey)
magick(path("rgb8.png"), "-interlace", "PNG", path("interlaced.png"))
add("interlaced.png", rgb)
# A PNG under a JPEG's name is shown as what it is.
rgb.save(path("png-named.jpg"), format="PNG")
add("png-named.jpg", rgb)
# Cut short in its pixel data: no pixels, and no crash.
with open(path("rgb8.png"), "rb") as f:
    whole = f.read()
with open(path("truncated.png"), "wb") as f:
    f.write(whole[: len(whole) * 2 // 3])
add("truncated.png", None)

# ---- WebP: lossless, lossy, with alpha, animated.
rgb.save(path("lossless.webp"), lossless=True)
add("lossless.webp", rgb)
rgba.save(path("lossless-alpha.webp"), lossless=True, exact=True)
add("lossless-alpha.webp", over_black(rgba))
big = base(64, 48)
big.save(path("lossy.webp"), quality=80)
add("lossy.webp", decoded_by_pillow("lossy.webp"), 2)
second = ImageOps.mirror(rgb)
rgb.save(path("animated.webp"), save_all=True, append_images=[second], duration=100, loop=0, lossless=True)
add("animated.webp", rgb)
with open(path("lossless.webp"), "rb") as f:
    webp = bytearray(f.read())
for i in range(30, len(webp)):
    webp[i] ^= 0x5A
with open(path("corrupt.webp"), "wb") as f:
    f.write(bytes(webp))
add("corrupt.webp", None)

# ---- GIF: still, transparent, interlaced, animated.
pal256.save(path("still.gif"))
add("still.gif", pal256)
gtr = pal256.copy()
gtr.save(path("transparent.gif"), transparency=3)
# The transparent index shows black.
add("transparent.gif", Image.composite(Image.new("RGB", gtr.size), gtr.convert("RGB"),
                                       gtr.point(lambda i: 255 if i == 3 else 0, "L")))
magick(path("still.gif"), "-interlace", "GIF", path("interlaced.gif"))
add("interlaced.gif", decoded_by_pillow("interlaced.gif"))
pal256.save(path("animated.gif"), save_all=True, append_images=[ImageOps.mirror(pal256)], duration=100, loop=0)
add("animated.gif", pal256)

# ---- JPEG: the eight EXIF orientations of one asymmetric picture.  The
# stored pixels are the upright picture put through the inverse of each
# orientation, as a camera held that way stores them.
upright = base(32, 16)
inverse = {
    1: lambda im: im,
    2: lambda im: im.transpose(Image.Transpose.FLIP_LEFT_RIGHT),
    3: lambda im: im.transpose(Image.Transpose.ROTATE_180),
    4: lambda im: im.transpose(Image.Transpose.FLIP_TOP_BOTTOM),
    5: lambda im: im.transpose(Image.Transpose.TRANSPOSE),
    6: lambda im: im.transpose(Image.Transpose.ROTATE_90),
    7: lambda im: im.transpose(Image.Transpose.TRANSVERSE),
    8: lambda im: im.transpose(Image.Transpose.ROTATE_270),
}
for orientation, store in inverse.items():
    exif = Image.Exif()
    exif[0x0112] = orientation
    name = f"orientation{orientation}.jpg"
    store(upright).save(path(name), quality=95, exif=exif.tobytes())
    add(name, decoded_by_pillow(name), 1)
# The same orientation where PNG and WebP keep EXIF.
exif = Image.Exif()
exif[0x0112] = 6
inverse[6](upright).save(path("orientation6.png"), exif=exif.tobytes())
add("orientation6.png", upright)
exif[0x0112] = 5
inverse[5](upright).save(path("orientation5.webp"), lossless=True, exif=exif.tobytes())
add("orientation5.webp", upright)
grey.save(path("grey.jpeg"), quality=90)
add("grey.jpeg", decoded_by_pillow("grey.jpeg"), 1)

with open(path("table.txt"), "w") as f:
    f.write("\n".join(rows) + "\n")
