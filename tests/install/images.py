#!/usr/bin/env python3
"""Pictures for the install tests, read without any imaging library.

  images.py same A B [--double] [--truncate565]
      A and B (PNG or binary PPM) hold the same pixels; with --double, B is A
      at twice the size, each pixel repeated; with --truncate565, A's
      channels are first cut to 5, 6 and 5 bits.
  images.py size FILE     prints WIDTHxHEIGHT
"""
import struct
import sys
import zlib


def read_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, chunks = 8, {}
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if depth != 8 or interlace or colour not in (2, 3, 6):
        raise ValueError("only 8-bit RGB, RGBA or palette PNGs without interlacing")
    channels = {2: 3, 3: 1, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + pred) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if colour == 3:
        palette = chunks[b"PLTE"]
        pixels = b"".join(palette[i * 3:i * 3 + 3] for i in pixels)
    elif colour == 6:
        # Pictures here are opaque (a browser's canvas writes RGBA).
        if any(pixels[i] != 255 for i in range(3, len(pixels), 4)):
            raise ValueError("a PNG with transparent pixels")
        pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    return width, height, pixels


def read_ppm(data):
    fields, pos = [], 2
    if data[:2] != b"P6":
        raise ValueError("not a binary PPM")
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(int(data[start:pos]))
    width, height, _ = fields
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    return read_png(data) if data[:4] == b"\x89PNG" else read_ppm(data)


def main(argv):
    if argv[1] == "size":
        with open(argv[2], "rb") as f:
            head = f.read(64)
        if head[:8] == b"\x89PNG\r\n\x1a\n":
            width, height = struct.unpack(">II", head[16:24])
        else:
            width, height, _ = read(argv[2])
        print(f"{width}x{height}")
        return 0
    (wa, ha, a), (wb, hb, b) = read(argv[2]), read(argv[3])
    if "--truncate565" in argv:
        masks = (0xF8, 0xFC, 0xF8)
        a = bytes(v & masks[i % 3] for i, v in enumerate(a))
    if "--double" in argv:
        rows = []
        for y in range(ha):
            row = b"".join(a[(y * wa + x) * 3:(y * wa + x) * 3 + 3] * 2 for x in range(wa))
            rows += [row, row]
        wa, ha, a = wa * 2, ha * 2, b"".join(rows)
    if (wa, ha) != (wb, hb):
        print(f"sizes differ: {wa}x{ha} and {wb}x{hb}", file=sys.stderr)
        return 1
    if a != b:
        first = next(i for i in range(len(a)) if a[i] != b[i]) // 3
        print(f"pixels differ, first at ({first % wa}, {first // wa})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
