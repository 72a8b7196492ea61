#!/usr/bin/env python3
"""Writes three-pages.pdf: three 300 x 400 point pages, each with a large rectangle in its own
colour (red, green, blue) and a line of text in the standard Helvetica font (not embedded).
The viewer's Wine tests tell the pages apart by the rectangle's colour."""
import pathlib

COLOURS = [(0.85, 0.1, 0.1), (0.1, 0.65, 0.1), (0.1, 0.25, 0.85)]


def build(colours):
    objects = []  # bodies of objects 1..n

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    kids = []
    for number, (r, g, b) in enumerate(colours, start=1):
        content = (
            f"{r} {g} {b} rg 30 40 240 280 re f\n"
            f"0 0 0 rg BT /F1 24 Tf 30 350 Td (Page {number} of {len(colours)}) Tj ET\n"
        ).encode()
        stream = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream")
        kids.append(add(
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 300 400] /Contents %d 0 R "
            b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (pages, stream, font)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages
    objects[pages - 1] = (b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) +
                          b"] /Count %d >>" % len(kids))

    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for index, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % index + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    return bytes(out)


if __name__ == "__main__":
    target = pathlib.Path(__file__).with_name("three-pages.pdf")
    target.write_bytes(build(COLOURS))
    print(f"{target}: {target.stat().st_size} bytes")
