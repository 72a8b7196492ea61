"""A PDF file from numbered object bodies: the header, the objects, the cross-reference table and
the trailer. Used by the small generators of the demo's and the tests' documents."""


class Pdf:
    def __init__(self):
        self.objects = []  # bodies of objects 1..n; None until filled in

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def set(self, number, body):
        self.objects[number - 1] = body

    def stream(self, content):
        return self.add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream")

    def pages(self, pages_number, kids):
        self.set(pages_number, b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) +
                 b"] /Count %d >>" % len(kids))

    def bytes(self, catalog):
        out = bytearray(b"%PDF-1.4\n")
        offsets = []
        for index, body in enumerate(self.objects, start=1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % index + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for offset in offsets:
            out += b"%010d 00000 n \n" % offset
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
            len(self.objects) + 1, catalog, xref)
        return bytes(out)
