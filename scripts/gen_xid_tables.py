#!/usr/bin/env python3
"""Writes the lexer's identifier tables, src/tokens/xid_tables.h: the non-ASCII code points with
the Unicode properties XID_Start and XID_Continue, as ranges, read from the Unicode Character
Database's DerivedCoreProperties.txt (Debian's unicode-data package installs it in
/usr/share/unicode).

  python3 scripts/gen_xid_tables.py            rewrite the tables
  python3 scripts/gen_xid_tables.py --check    fail if they differ from what the data gives
  --ucd FILE                                   read another DerivedCoreProperties.txt
  --python                                     take the data from this Python's unicodedata
                                               (str.isidentifier()), to compare versions
"""

import pathlib
import re
import sys

import packed_table

DEFAULT_UCD = "/usr/share/unicode/DerivedCoreProperties.txt"
TABLES = pathlib.Path(__file__).resolve().parent.parent / "src" / "tokens" / "xid_tables.h"
PROPERTIES = ("XID_Start", "XID_Continue")


def merge(points):
    """Sorted, non-overlapping ranges (first, last) covering the given code points."""
    out = []
    for cp in sorted(points):
        if out and cp == out[-1][1] + 1:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return [tuple(r) for r in out]


def read_ucd(path):
    """The Unicode version and, per property, the non-ASCII code points that have it."""
    text = pathlib.Path(path).read_text(encoding="utf-8")
    version = re.match(r"# DerivedCoreProperties-(\d+\.\d+\.\d+)\.txt", text)
    if not version:
        raise SystemExit(f"{path}: no version in its first line")
    points = {name: set() for name in PROPERTIES}
    for line in text.splitlines():
        fields = line.split("#", 1)[0].split(";")
        if len(fields) != 2 or fields[1].strip() not in points:
            continue
        first, _, last = fields[0].strip().partition("..")
        lo = int(first, 16)
        hi = int(last, 16) if last else lo
        points[fields[1].strip()].update(cp for cp in range(max(lo, 0x80), hi + 1))
    return version.group(1), points


def read_python():
    """The same from this Python: str.isidentifier() tests XID_Start then XID_Continue."""
    import unicodedata

    start = {cp for cp in range(0x80, 0x110000) if chr(cp).isidentifier()}
    cont = {cp for cp in range(0x80, 0x110000) if ("a" + chr(cp)).isidentifier()}
    source = f"Python {sys.version.split()[0]}'s unicodedata"
    return unicodedata.unidata_version, source, {"XID_Start": start, "XID_Continue": cont}


def generated(version, source, points):
    # The tables keep their own layout: clang-format leaves the region alone.
    return (f"// Unicode {version}, from {source}. Do not edit: run scripts/gen_xid_tables.py.\n"
            "// The lexer's identifier tables (tokens/lexer.cpp): the non-ASCII code points with the\n"
            "// Unicode properties XID_Start and XID_Continue, as ranges, each its first and last code\n"
            "// point, packed as adt/code_point_ranges.h reads them.\n"
            "#pragma once\n\n"
            "// clang-format off\n"
            "namespace vantor::lexer_detail {\n\n"
            + packed_table.table("xid_start_ranges", merge(points["XID_Start"])) + "\n"
            + packed_table.table("xid_continue_ranges", merge(points["XID_Continue"])) + "\n"
            "}  // namespace vantor::lexer_detail\n"
            "// clang-format on\n")


def main(args):
    ucd = DEFAULT_UCD
    if "--ucd" in args:
        ucd = args[args.index("--ucd") + 1]
    if "--python" in args:
        version, source, points = read_python()
    else:
        version, points = read_ucd(ucd)
        source = pathlib.Path(ucd).name
    new = generated(version, source, points)
    if "--check" in args:
        if not TABLES.exists() or TABLES.read_text(encoding="utf-8") != new:
            print(f"{TABLES}: the identifier tables differ from Unicode {version} ({source}): "
                  "run scripts/gen_xid_tables.py", file=sys.stderr)
            return 1
        print(f"gen_xid_tables: the identifier tables match Unicode {version}")
        return 0
    TABLES.write_text(new, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
