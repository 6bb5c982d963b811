"""The layout of the generated Unicode tables (src/adt/code_point_ranges.h reads it): numbers
packed as bytes into a string literal, three bytes each, least significant first, a negative
number as its 24-bit two's complement. A compiler reads one string literal for much less than
an array of as many number literals.
"""

WIDTH = 3
NUMBERS_PER_LINE = 6


def packed(numbers):
    out = bytearray()
    for n in numbers:
        if not -(1 << 23) <= n < (1 << 24):
            raise SystemExit(f"{n} does not fit in {WIDTH} bytes")
        out += (n & 0xFFFFFF).to_bytes(WIDTH, "little")
    return bytes(out)


def table(name, rows):
    """`inline constexpr char NAME[]` holding the rows' numbers in order, a row per line (rows
    of one or two numbers several to a line)."""
    numbers = [n for row in rows for n in row]
    per_line = max(1, NUMBERS_PER_LINE // len(rows[0])) * len(rows[0]) if rows else 1
    lines = [f"inline constexpr char {name}[] ="]
    for i in range(0, len(numbers), per_line):
        chunk = packed(numbers[i:i + per_line])
        lines.append('    "' + "".join(f"\\x{b:02X}" for b in chunk) + '"')
    if len(lines) == 1:
        lines.append('    ""')
    return "\n".join(lines) + ";\n"
