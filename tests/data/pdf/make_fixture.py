#!/usr/bin/env python3
"""Writes three-pages.pdf: three 300 x 400 point pages, each with a large rectangle in its own
colour (red, green, blue) and a line of text in the standard Helvetica font (not embedded).
The viewer's Wine tests tell the pages apart by the rectangle's colour."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "scripts" / "lib"))
from minipdf import Pdf  # noqa: E402

COLOURS = [(0.85, 0.1, 0.1), (0.1, 0.65, 0.1), (0.1, 0.25, 0.85)]


def build(colours):
    pdf = Pdf()
    catalog = pdf.add(None)
    pages = pdf.add(None)
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    kids = []
    for number, (r, g, b) in enumerate(colours, start=1):
        content = (
            f"{r} {g} {b} rg 30 40 240 280 re f\n"
            f"0 0 0 rg BT /F1 24 Tf 30 350 Td (Page {number} of {len(colours)}) Tj ET\n"
        ).encode()
        stream = pdf.stream(content)
        kids.append(pdf.add(
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 300 400] /Contents %d 0 R "
            b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (pages, stream, font)))
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    pdf.pages(pages, kids)
    return pdf.bytes(catalog)

if __name__ == "__main__":
    target = pathlib.Path(__file__).with_name("three-pages.pdf")
    target.write_bytes(build(COLOURS))
    print(f"{target}: {target.stat().st_size} bytes")
