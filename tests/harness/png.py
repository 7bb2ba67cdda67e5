"""PNG files, through GdkPixbuf (libpng underneath): the screenshots the
tests keep for people to look at, and the frames they compare.  Needs
Debian's python3-gi and GdkPixbuf's introspection data (scripts/setup.sh)."""
import os

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402


def write(path, width, height, rgb):
    """8-bit RGB pixels (rows from the top, no padding) as a PNG file,
    written beside and renamed: no half-written file is left."""
    if width <= 0 or height <= 0 or len(rgb) != width * height * 3:
        raise ValueError("%s: %dx%d pixels from %d bytes" % (path, width, height, len(rgb)))
    pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(rgb), GdkPixbuf.Colorspace.RGB, False, 8, width,
                                             height, width * 3)
    part = path + ".part"
    try:
        pixbuf.savev(part, "png", [], [])
    except GLib.Error as e:
        raise OSError("%s: %s" % (path, e.message))
    os.replace(part, path)


def read(path):
    """A PNG file's pixels: (width, height, rows of RGB bytes); alpha is
    dropped.  OSError for a file that is not there, ValueError for one that
    is no picture."""
    if not os.path.isfile(path):
        raise OSError("%s: no such file" % path)
    try:
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    except GLib.Error as e:
        raise ValueError("%s: %s" % (path, e.message))
    if pixbuf.get_bits_per_sample() != 8:
        raise ValueError("%s: %d bits a sample" % (path, pixbuf.get_bits_per_sample()))
    width, height = pixbuf.get_width(), pixbuf.get_height()
    channels, stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
    data = pixbuf.get_pixels()
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + width * channels]
        if channels == 3:
            rows.append(bytes(line))
        else:
            row = bytearray(width * 3)
            row[0::3] = line[0::channels]
            row[1::3] = line[1::channels]
            row[2::3] = line[2::channels]
            rows.append(bytes(row))
    return width, height, rows
