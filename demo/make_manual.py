#!/usr/bin/env python3
"""Writes demo-manual.pdf, the demo's two-page manual (A5 pages, Helvetica, not embedded)."""
import pathlib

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
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    bold = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    kids = []
    for number, (title, lines) in enumerate(PAGES, start=1):
        text = [f"0.1 0.2 0.5 rg 0 540 420 55 re f",
                f"1 1 1 rg BT /F2 20 Tf 30 560 Td ({escape(title)}) Tj ET",
                "0 0 0 rg BT /F1 12 Tf 16 TL 30 500 Td"]
        text += [f"({escape(line)}) '" for line in lines]
        text += ["ET", f"BT /F1 9 Tf 190 30 Td (Page {number} of {len(PAGES)}) Tj ET"]
        content = ("\n".join(text) + "\n").encode()
        stream = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream")
        kids.append(add(
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 420 595] /Contents %d 0 R "
            b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>" % (pages, stream, font, bold)))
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
    target = pathlib.Path(__file__).with_name("demo-manual.pdf")
    target.write_bytes(build())
    print(f"{target}: {target.stat().st_size} bytes")
