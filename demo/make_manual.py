#!/usr/bin/env python3
"""Writes demo-manual.pdf, the demo's two-page manual (A5 pages, Helvetica, not embedded)."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "scripts" / "lib"))
from minipdf import Pdf  # noqa: E402

PAGES = [
    ("Corvane demo manual", [
        "Corvane lives in the notification area and watches the",
        "services of a local web-server stack.",
        "",
        "The tray icon:",
        "  green   all services run",
        "  amber   some services run",
        "  red     no service runs",
        "",
        "Right-click the icon for the menu: each service has a",
        "submenu to start, stop and restart it.",
    ]),
    ("The menu script", [
        "demo.ini declares the services, the icon's pictures and",
        "hints, and the two menus. Edit it and choose",
        "Reload script: Corvane reads it again.",
        "",
        "Message items show a short text (FLASH), a rich-text",
        "file (RTF) or a PDF document like this one; they are",
        "declared in the [TextMenu] section.",
        "",
        "See docs/menu-script.md for every section and key.",
    ]),
]


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def build():
    pdf = Pdf()
    catalog = pdf.add(None)
    pages = pdf.add(None)
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    bold = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    kids = []
    for number, (title, lines) in enumerate(PAGES, start=1):
        text = [f"0.1 0.2 0.5 rg 0 540 420 55 re f",
                f"1 1 1 rg BT /F2 20 Tf 30 560 Td ({escape(title)}) Tj ET",
                "0 0 0 rg BT /F1 12 Tf 16 TL 30 500 Td"]
        text += [f"({escape(line)}) '" for line in lines]
        text += ["ET", f"BT /F1 9 Tf 190 30 Td (Page {number} of {len(PAGES)}) Tj ET"]
        stream = pdf.stream(("\n".join(text) + "\n").encode())
        kids.append(pdf.add(
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 420 595] /Contents %d 0 R "
            b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>" % (pages, stream, font, bold)))
    pdf.set(catalog, b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    pdf.pages(pages, kids)
    return pdf.bytes(catalog)

if __name__ == "__main__":
    target = pathlib.Path(__file__).with_name("demo-manual.pdf")
    target.write_bytes(build())
    print(f"{target}: {target.stat().st_size} bytes")
