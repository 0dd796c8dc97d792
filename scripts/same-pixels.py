#!/usr/bin/python3
"""Compares two output trees where PNG files may differ in their compression only.

    scripts/same-pixels.py TREE_A TREE_B

Every file must be in both trees. A file is accepted when its bytes are the same,
or, for a PNG file (also inside a tar shard), when its header, its other chunks and
its pixels are the same (the compressed data may differ). The pixels are decoded
here with zlib and the five row filters, independently of the program's libpng.
Exit status 0 when every file is accepted, 1 otherwise.
"""
import io
import os
import struct
import sys
import tarfile
import zlib


def png_content(data):
    """(chunks other than IDAT, pixel rows) of an 8-bit gray, non-interlaced PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, chunks, idat = 8, [], b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks.append((kind, body))
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if depth != 8 or colour != 0 or interlace != 0:
        raise ValueError("not 8-bit gray without interlace")
    raw = zlib.decompress(idat)
    rows, previous = [], bytes(width)
    for r in range(height):
        line = raw[r * (width + 1):(r + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for c in range(width):
            left = row[c - 1] if c else 0
            up = previous[c]
            corner = previous[c - 1] if c else 0
            if kind == 1:
                row[c] = (row[c] + left) & 255
            elif kind == 2:
                row[c] = (row[c] + up) & 255
            elif kind == 3:
                row[c] = (row[c] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[c] = (row[c] + predictor) & 255
        rows.append(bytes(row))
        previous = row
    return chunks, rows


def same_file(name, a, b):
    """None when accepted, else the reason."""
    if a == b:
        return None
    if name.endswith(".png"):
        try:
            return None if png_content(a) == png_content(b) else "different pixels or chunks"
        except (ValueError, zlib.error, struct.error) as error:
            return f"cannot decode: {error}"
    if name.endswith(".tar"):
        with tarfile.open(fileobj=io.BytesIO(a)) as ta, tarfile.open(fileobj=io.BytesIO(b)) as tb:
            na, nb = ta.getnames(), tb.getnames()
            if na != nb:
                return "different members"
            for member in na:
                ma, mb = ta.getmember(member), tb.getmember(member)
                if ma.isfile() != mb.isfile():
                    return f"{member}: different kinds"
                if ma.isfile():
                    reason = same_file(member, ta.extractfile(ma).read(), tb.extractfile(mb).read())
                    if reason:
                        return f"{member}: {reason}"
        return None
    return "different bytes"


def files(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip())
        return 2
    tree_a, tree_b = sys.argv[1], sys.argv[2]
    in_a, in_b = files(tree_a), files(tree_b)
    failures = [f"only in {tree_a}: {n}" for n in sorted(in_a - in_b)]
    failures += [f"only in {tree_b}: {n}" for n in sorted(in_b - in_a)]
    identical = pixels = 0
    for name in sorted(in_a & in_b):
        with open(os.path.join(tree_a, name), "rb") as fa, open(os.path.join(tree_b, name), "rb") as fb:
            a, b = fa.read(), fb.read()
        reason = same_file(name, a, b)
        if reason:
            failures.append(f"{name}: {reason}")
        elif a == b:
            identical += 1
        else:
            pixels += 1
    for line in failures:
        print(line)
    print(f"{identical} files identical, {pixels} with the same pixels, {len(failures)} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
