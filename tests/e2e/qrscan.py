"""Reads the QR codes that vorn prints back with a real decoder (zbarimg)."""
import os
import subprocess
import tempfile

# A character cell holds two modules: (top, bottom), 1 for dark.
HALF_BLOCKS = {" ": (0, 0), "\u2580": (1, 0), "\u2584": (0, 1), "\u2588": (1, 1)}


def codes(text):
    """The printed codes as {label: [lines]}: the block lines under each "LABEL:" line."""
    found = {}
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if not line.endswith(":") or not line[:-1].isupper():
            continue
        block = []
        for row in lines[i + 1:]:
            if not row or any(c not in HALF_BLOCKS for c in row):
                break
            block.append(row)
        if block:
            found[line[:-1]] = block
    return found


def modules(block):
    """The module rows of a printed code, quiet zone included."""
    rows = []
    for line in block:
        pairs = [HALF_BLOCKS[c] for c in line]
        rows.append([top for top, _ in pairs])
        rows.append([bottom for _, bottom in pairs])
    return rows


def decode(block, scale=4):
    """Renders the code to a PGM image and returns what zbarimg reads from it."""
    rows = modules(block)
    width, height = len(rows[0]) * scale, len(rows) * scale
    pixels = bytearray()
    for row in rows:
        line = bytes(0 if dark else 255 for dark in row for _ in range(scale))
        pixels += line * scale
    with tempfile.NamedTemporaryFile(suffix=".pgm", delete=False) as image:
        image.write(b"P5\n%d %d\n255\n" % (width, height) + bytes(pixels))
    try:
        r = subprocess.run(["zbarimg", "--raw", "-q", "-Sdisable", "-Sqrcode.enable", image.name],
                           capture_output=True, text=True, timeout=60)
    finally:
        os.unlink(image.name)
    if r.returncode != 0:
        raise AssertionError(f"zbarimg found no code (status {r.returncode}): {r.stderr}")
    return r.stdout.rstrip("\n")
