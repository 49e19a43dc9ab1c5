#!/usr/bin/env python3
"""Writes PDFs of a few hundred bytes to a few kilobytes whose streams would make gigabytes as they are decoded, for
the identity check's readings (fuzz/corpus/text_readings/): each says what decoding it must hold to the budget.

- pdf_stream_of_{2,4}_gib_of_zeros_deflated_twice_run_length_encoded: one stream of zeros deflated twice, then
  run-length encoded (/Filter [/RunLengthDecode /FlateDecode /FlateDecode]). Deflate gives about a thousandth of
  its input, twice a millionth; the run-length encoding keeps the outer deflate stream's first byte in a run of its
  own, so that no zlib header stands in the file and only a reader that undoes the stream's filters finds the zeros.
- pdf_stream_of_2_gib_of_blanks_dropped_by_its_last_filter: the same, of blanks, with a last /ASCIIHexDecode that
  drops them all, between a stream that says "before the blanks" and one that says "after the blanks".
- pdf_predictor_row_of_a_billion_columns: a stream of 100 bytes deflated whose PNG predictor's row is a gigabyte.
- pdf_progressive_jpeg_of_20000_by_20000_pixels: a progressive JPEG's headers and no image data, which a decoder
  holds whole (800 MB of coefficients) before it gives the first row.
- pdf_object_stream_of_2_gib_of_zeros_deflated_twice_run_length_encoded: the zeros as the object stream that a
  cross-reference stream says holds the file's third object, which a reader decodes as it opens the file.
- pdf_cross_reference_stream_of_2_gib_of_zeros_deflated_twice_run_length_encoded: the zeros as the file's
  cross-reference stream, which a reader decodes first of all.
- pdf_object_stream_holding_a_string: no expansion, the shape of the two before for a fuzzer to start from: a string
  ("Dupont Jean") in an object of an object stream, the file's only cross-reference a stream.

Each is a whole PDF: catalogue, page tree, cross-reference table or stream.

Usage: scripts/make_expanding_stream_pdfs.py [output folder]   (default: fuzz/corpus/text_readings)
"""

import pathlib
import struct
import sys
import zlib

CHUNK = 1 << 20
GIB = 1 << 30


def deflated_run(byte: int, count: int) -> bytes:
    """`count` bytes of `byte`, deflated without holding them."""
    deflate = zlib.compressobj(9)
    chunk = bytes([byte]) * CHUNK
    parts = [deflate.compress(chunk) for _ in range(count // CHUNK)]
    parts.append(deflate.compress(bytes([byte]) * (count % CHUNK)))
    parts.append(deflate.flush())
    return b"".join(parts)


def run_length_encoded(data: bytes) -> bytes:
    """PDF's RunLengthDecode: a length byte n < 128 copies the next n + 1 bytes, n > 128 repeats the next byte
    257 - n times, 128 ends the data. The first byte is a run of its own."""
    out = bytearray([0, data[0]])
    literal = bytearray()

    def flush_literal():
        while literal:
            piece = literal[:128]
            out.append(len(piece) - 1)
            out.extend(piece)
            del literal[:128]

    i = 1
    while i < len(data):
        run = 1
        while i + run < len(data) and data[i + run] == data[i] and run < 128:
            run += 1
        if run >= 2:
            flush_literal()
            out.extend([257 - run, data[i]])
        else:
            literal.append(data[i])
        i += run
    flush_literal()
    out.append(128)
    return bytes(out)


def run_length_decoded(data: bytes) -> bytes:
    out = bytearray()
    i = 0
    while data[i] != 128:
        if data[i] < 128:
            out += data[i + 1:i + 2 + data[i]]
            i += 2 + data[i]
        else:
            out += data[i + 1:i + 2] * (257 - data[i])
            i += 2
    return bytes(out)


def hidden_twice_deflated(byte: int, count: int) -> bytes:
    """`count` bytes of `byte` deflated twice, run-length encoded so that the outer zlib header is not in it."""
    outer = zlib.compress(deflated_run(byte, count), 9)
    stream = run_length_encoded(outer)
    if outer[:2] in stream:
        raise SystemExit("the zlib header stands in the run-length encoded stream")
    if run_length_decoded(stream) != outer:
        raise SystemExit("the run-length encoding does not give the deflated data back")
    return stream


def segment(marker: int, body: bytes) -> bytes:
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def progressive_jpeg_headers(width: int, height: int) -> bytes:
    """One grey component: a quantisation table, a progressive frame, a DC Huffman table, the first DC scan's
    header, a few bytes of data and the end."""
    return (b"\xFF\xD8" + segment(0xDB, b"\x00" + b"\x01" * 64)
            + segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
            + segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
            + segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + b"\x00" * 16 + b"\xFF\xD9")


def pdf_with_streams(streams) -> bytes:
    """A PDF whose objects after the catalogue and the page tree are `streams`, each (dictionary entries, data)."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]
    for entries, data in streams:
        objects.append(b"<< /Length %d %s >>\nstream\n" % (len(data), entries) + data + b"\nendstream")
    pdf = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        pdf += b"%010d 00000 n \n" % offset
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(pdf)


def pdf_with_object_stream(object_stream, cross_reference=None) -> bytes:
    """A PDF whose third object is in an object stream, `object_stream` (dictionary entries, data: as decoded, "3 0 "
    then the object), and whose only cross-reference is a stream: `cross_reference` (dictionary entries, data) or,
    by default, the true one."""
    entries, data = object_stream
    pdf = bytearray(b"%PDF-1.5\n")
    offsets = {}

    def add(number, body):
        offsets[number] = len(pdf)
        pdf.extend(b"%d 0 obj\n" % number + body + b"\nendobj\n")

    add(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    add(2, b"<< /Type /Pages /Kids [] /Count 0 >>")
    add(4, b"<< /Type /ObjStm /N 1 /First 4 /Length %d %s >>\nstream\n" % (len(data), entries)
        + data + b"\nendstream")
    xref = len(pdf)
    rows = [(0, 0, 255), (1, offsets[1], 0), (1, offsets[2], 0), (2, 4, 0), (1, offsets[4], 0), (1, xref, 0)]
    xref_entries, table = cross_reference or (b"", b"".join(struct.pack(">BIB", *row) for row in rows))
    pdf.extend(b"5 0 obj\n<< /Type /XRef /Size 6 /W [1 4 1] /Root 1 0 R /Length %d %s >>\nstream\n"
               % (len(table), xref_entries) + table + b"\nendstream\nendobj\n")
    pdf.extend(b"startxref\n%d\n%%%%EOF\n" % xref)
    return bytes(pdf)


def files():
    twice = b"/Filter [/RunLengthDecode /FlateDecode /FlateDecode]"
    for gib in (2, 4):
        yield (f"pdf_stream_of_{gib}_gib_of_zeros_deflated_twice_run_length_encoded",
               pdf_with_streams([(twice, hidden_twice_deflated(0, gib * GIB))]))
    yield ("pdf_stream_of_2_gib_of_blanks_dropped_by_its_last_filter",
           pdf_with_streams([(b"", b"before the blanks"),
                             (b"/Filter [/RunLengthDecode /FlateDecode /FlateDecode /ASCIIHexDecode]",
                              hidden_twice_deflated(ord(" "), 2 * GIB)),
                             (b"", b"after the blanks")]))
    # PNG's "up" on each row of 100 zero bytes.
    yield ("pdf_predictor_row_of_a_billion_columns",
           pdf_with_streams([(b"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 1000000000 >>",
                              zlib.compress(b"\x02" + bytes(100)))]))
    yield ("pdf_progressive_jpeg_of_20000_by_20000_pixels",
           pdf_with_streams([(b"/Filter /DCTDecode", progressive_jpeg_headers(20000, 20000))]))
    zeros = hidden_twice_deflated(0, 2 * GIB)
    yield ("pdf_object_stream_of_2_gib_of_zeros_deflated_twice_run_length_encoded",
           pdf_with_object_stream((twice, zeros)))
    yield ("pdf_cross_reference_stream_of_2_gib_of_zeros_deflated_twice_run_length_encoded",
           pdf_with_object_stream((b"", b"3 0 (Dupont Jean)"), (twice, zeros)))
    yield ("pdf_object_stream_holding_a_string", pdf_with_object_stream((b"", b"3 0 (Dupont Jean)")))


def main() -> int:
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/text_readings")
    for name, pdf in files():
        (folder / name).write_bytes(pdf)
        print(f"{folder / name}: {len(pdf)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
