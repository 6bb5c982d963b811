#!/usr/bin/env python3
"""Writes the lower-caser's tables, src/adt/lower_case_tables.h: the full Unicode lower-case
mapping and the two properties that the final-sigma rule needs, taken from this Python's
str.lower().

  python3 scripts/gen_lower_case_tables.py            rewrite the tables
  python3 scripts/gen_lower_case_tables.py --check    fail if they differ from what this Python gives

Cased and Case_Ignorable are not exposed by Python, so they are read off str.lower() itself
through the capital sigma, which becomes the final form exactly when it follows a cased
character (case-ignorable ones skipped) and no cased character follows it:
  (c + "Σ").lower() ends in "ς"        iff c is cased and not case-ignorable;
  ("a" + c + "Σ").lower() ends in "ς"  iff c is case-ignorable or cased.
Cased characters that are also case-ignorable are always skipped, so only the two sets below
matter: case-ignorable characters, and cased characters that are not case-ignorable.
"""
import pathlib
import unicodedata
import sys

import packed_table

SCRIPT = "scripts/gen_lower_case_tables.py"
TABLES = pathlib.Path(__file__).resolve().parent.parent / "src" / "adt" / "lower_case_tables.h"
MAX = 0x110000
SIGMA = "\u03a3"


def is_char(cp):
    return not (0xD800 <= cp <= 0xDFFF)


def ranges(flags):
    out, start = [], None
    for cp in range(MAX + 1):
        on = cp < MAX and flags(cp)
        if on and start is None:
            start = cp
        elif not on and start is not None:
            out.append((start, cp - 1))
            start = None
    return out


def read_python():
    """The mappings and the two properties from this Python's str.lower()."""
    singles = {}
    multis = {}
    for cp in range(MAX):
        if not is_char(cp):
            continue
        low = chr(cp).lower()
        if low == chr(cp):
            continue
        if len(low) == 1:
            singles[cp] = ord(low)
        else:
            multis[cp] = [ord(ch) for ch in low]

    # Runs of mappings with one delta and a stride of 1 or 2, never overlapping: a stride-2 run
    # only steps over code points that have no mapping of their own.
    runs = []
    keys = sorted(singles)
    taken = set()
    for lo in keys:
        if lo in taken:
            continue
        delta = singles[lo] - lo

        def extends(cp):
            return cp in singles and cp not in taken and singles[cp] - cp == delta

        n = 1
        while extends(lo + n):
            n += 1
        stride = 1
        if n == 1:
            while extends(lo + n * 2) and (lo + n * 2 - 1) not in singles:
                n += 1
            stride = 2 if n > 1 else 1
        runs.append((lo, lo + (n - 1) * stride, delta, stride))
        taken.update(lo + k * stride for k in range(n))
    runs.sort()

    def ignorable(cp):
        return is_char(cp) and cp != 0x03A3 and (
            ("a" + chr(cp) + SIGMA).lower().endswith("\u03c2")
            and not (chr(cp) + SIGMA).lower().endswith("\u03c2"))

    def cased(cp):
        return is_char(cp) and cp != 0x03A3 and (chr(cp) + SIGMA).lower().endswith("\u03c2")

    ign = ranges(ignorable)
    cas = ranges(cased)
    # The capital sigma itself is cased and not case-ignorable.
    cas = merge(cas + [(0x03A3, 0x03A3)])

    return runs, sorted(multis.items()), ign, cas


def generated(version, runs, multis, ign, cas):
    # The tables keep their own layout: clang-format leaves the region alone.
    multi_rows = [(cp,) + tuple(to + [0] * (3 - len(to))) for cp, to in multis]
    return (f"// Unicode {version}, from Python's str.lower(). Do not edit: run {SCRIPT}.\n"
            "// The lower-caser's tables (adt/lower_case.cpp), packed as adt/code_point_ranges.h reads\n"
            "// them.\n"
            "#pragma once\n\n"
            "// clang-format off\n"
            "namespace vantor::lower_case_detail {\n\n"
            "// Runs of mappings, four numbers each: code points lo, lo + stride, ... up to hi map to\n"
            "// themselves plus delta. Sorted by lo, non-overlapping.\n"
            + packed_table.table("lower_runs", runs) + "\n"
            "// Code points whose lower case is several code points, four numbers each: the code point\n"
            "// and its lower case, 0 in the unused places.\n"
            + packed_table.table("lower_multis", multi_rows) + "\n"
            "// Ranges of code points, two numbers each: the first and the last. Sorted, non-overlapping.\n"
            + packed_table.table("case_ignorable_ranges", ign) + "\n"
            "// Cased code points that are not case-ignorable (the only ones the sigma rule asks about).\n"
            + packed_table.table("cased_ranges", cas) + "\n"
            "}  // namespace vantor::lower_case_detail\n"
            "// clang-format on\n")


def main(args):
    version = unicodedata.unidata_version
    new = generated(version, *read_python())
    if "--check" in args:
        if not TABLES.exists() or TABLES.read_text(encoding="utf-8") != new:
            print(f"{TABLES}: the lower-case tables differ from Unicode {version} (this Python's "
                  f"str.lower()): run {SCRIPT}", file=sys.stderr)
            return 1
        print(f"gen_lower_case_tables: the lower-case tables match Unicode {version}")
        return 0
    TABLES.write_text(new, encoding="utf-8")
    return 0


def merge(rs):
    rs = sorted(rs)
    out = []
    for lo, hi in rs:
        if out and lo <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(hi, out[-1][1]))
        else:
            out.append((lo, hi))
    return out


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
