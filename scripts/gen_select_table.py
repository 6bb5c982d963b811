#!/usr/bin/env python3
"""Writes the branch lookup table of the runtime's `select!` into runtime/src/select.rs.

A `macro_rules!` macro cannot count, so `select!` gives branch i a skip-list of i `_` tokens.
The table maps each skip-list to the branch's index and to the variant `_i` of the output
enumeration. The table lies between the two marker lines of select.rs; run this script after
changing its form.

  python3 scripts/gen_select_table.py            rewrite the table
  python3 scripts/gen_select_table.py --check    fail if it differs from what this script gives
"""

import pathlib
import sys

MAX_BRANCHES = 64
BEGIN = "// BEGIN GENERATED BRANCH TABLE (scripts/gen_select_table.py)\n"
END = "// END GENERATED BRANCH TABLE\n"


def table() -> str:
    lines = [
        "/// Maps a branch's skip-list (one `_` per branch before it) to its index, or to the",
        "/// output enumeration's variant for that branch applied to a payload.",
        "#[doc(hidden)]",
        "#[macro_export]",
        "macro_rules! select_priv_branch {",
    ]
    for i in range(MAX_BRANCHES):
        skips = " ".join(["_"] * i)
        lines.append(f"    (index ({skips})) => {{ {i} }};")
    for i in range(MAX_BRANCHES):
        skips = " ".join(["_"] * i)
        lines.append(
            f"    (variant ($($path:tt)*) ({skips}) ($($payload:tt)*)) => "
            f"{{ $($path)*::_{i}($($payload)*) }};"
        )
    lines.append("}")
    return "\n".join(lines) + "\n"


def main() -> int:
    path = pathlib.Path(__file__).resolve().parent.parent / "runtime" / "src" / "select.rs"
    text = path.read_text()
    start = text.index(BEGIN) + len(BEGIN)
    stop = text.index(END)
    new = text[:start] + table() + text[stop:]
    if "--check" in sys.argv[1:]:
        if new != text:
            print(f"{path} is out of date: run scripts/gen_select_table.py", file=sys.stderr)
            return 1
        print(f"gen_select_table: the branch table matches its {MAX_BRANCHES} branches")
        return 0
    path.write_text(new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
