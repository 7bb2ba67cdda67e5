"""A screenshot as `xwd` writes it (ZPixmap, TrueColor, 24 or 32 bits a
pixel), and the colour comparisons the drivers make on it."""
import struct


class Shot:
    def __init__(self, data):
        h = struct.unpack(">25I", data[:100])
        header, self.width, self.height = h[0], h[4], h[5]
        byte_order, bits, self.stride = h[7], h[11], h[12]
        masks, ncolours = h[14:17], h[19]
        if bits not in (24, 32):
            raise ValueError("xwd: %d bits a pixel (%s)" % (bits, h))
        self.step = bits // 8
        self.pixels = data[header + ncolours * 12:]

        # Which byte of a pixel holds red, green and blue.
        def byte_of(mask):
            shift = 0
            while mask and not mask & 1:
                mask >>= 1
                shift += 1
            return shift // 8 if byte_order == 0 else self.step - 1 - shift // 8

        self.order = tuple(byte_of(m) for m in masks)

    @classmethod
    def read(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())

    def at(self, px, py):
        i = py * self.stride + px * self.step
        r, g, b = self.order
        return (self.pixels[i + r], self.pixels[i + g], self.pixels[i + b])

    def mean_around(self, px, py, radius=6):
        total = [0, 0, 0]
        n = 0
        for j in range(py - radius, py + radius + 1):
            for i in range(px - radius, px + radius + 1):
                p = self.at(i, j)
                for c in range(3):
                    total[c] += p[c]
                n += 1
        return tuple(t // n for t in total)

    def rgb(self, x=0, y=0, width=None, height=None):
        """A rectangle's pixels as RGB bytes, rows from the top; the
        rectangle is cut to the screen."""
        width = self.width - x if width is None else width
        height = self.height - y if height is None else height
        left, top = max(0, x), max(0, y)
        right, bottom = min(x + width, self.width), min(y + height, self.height)
        r, g, b = self.order
        out = bytearray()
        for j in range(top, bottom):
            start = j * self.stride + left * self.step
            src = self.pixels[start:start + (right - left) * self.step]
            row = bytearray((right - left) * 3)
            row[0::3] = src[r::self.step]
            row[1::3] = src[g::self.step]
            row[2::3] = src[b::self.step]
            out += row
        return max(0, right - left), max(0, bottom - top), bytes(out)

    def save_png(self, path, x=0, y=0, width=None, height=None):
        """The screenshot, or a rectangle of it, as a PNG file."""
        from harness import png  # (GdkPixbuf: only where PNG files are written)
        w, h, data = self.rgb(x, y, width, height)
        if not w or not h:
            print("screenshot: %s not written: the rectangle is off the screen" % path)
            return
        png.write(path, w, h, data)
        print("screenshot: %s" % path)


def rgb(colour):
    """0xRRGGBB as (r, g, b)."""
    return ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)


def looks_like(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def hexc(c):
    return "#%02X%02X%02X" % tuple(c)
