#!/usr/bin/env python3
"""Checks that the golden expectations of a git revision and of the working tree differ only in
layout: for each NAME.out, the code lexes to the same tokens (with each punctuation character's
Joint/Alone spacing, as the compiler would hand them over), and the span listing and any
message are unchanged. Run it after a change of the printer has regenerated the expectations:

    tests/golden/same_tokens.py REVISION
"""
import pathlib
import re
import subprocess
import sys

TOKEN = re.compile(
    r"""(?P<space>\s+)
      | (?P<string>[bc]?r(?P<hashes>\#*)"(?:.|\n)*?"(?P=hashes)
                   | [bc]?"(?:\\.|\\\n|[^"\\])*"
                   | b?'(?:\\.|[^'\\])[^'\s]*')
      | (?P<word>(?:r\#)?[^\W\d]\w* | \d[\w]*(?:\.\d[\w]*)?)
      | (?P<punct>[^\w\s])""",
    re.VERBOSE)
PUNCT_FOLLOWS = re.compile(r"""[^\w\s'"()\[\]{}]""")


def split(text):
    """The code's tokens, and the rest: what follows `// Spans:`, or lines that are messages."""
    code, _, listing = text.partition("// Spans:")
    tokens = []
    at = 0
    while at < len(code):
        m = TOKEN.match(code, at)
        at = m.end()
        if m.lastgroup == "punct":
            c = m.group()
            joint = c not in "()[]{}" and at < len(code) and bool(PUNCT_FOLLOWS.match(code[at]))
            tokens.append(c + ("~" if joint else ""))
        elif m.lastgroup != "space":
            tokens.append(m.group())
    return tokens, listing


def main():
    revision = sys.argv[1]
    here = pathlib.Path(__file__).resolve().parent
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=here, check=True,
                         capture_output=True, text=True).stdout.strip()
    prefix = here.relative_to(top).as_posix()
    failed = 0
    checked = 0
    for new in sorted(here.glob("*.out")):
        old = subprocess.run(["git", "show", f"{revision}:{prefix}/{new.name}"], cwd=here,
                             capture_output=True, text=True)
        if old.returncode != 0:
            print(f"new  {new.name}")
            continue
        old_tokens, old_rest = split(old.stdout)
        new_tokens, new_rest = split(new.read_text())
        checked += 1
        if old_tokens != new_tokens or old_rest != new_rest:
            failed += 1
            where = next((i for i, (a, b) in enumerate(zip(old_tokens, new_tokens)) if a != b),
                         min(len(old_tokens), len(new_tokens)))
            print(f"FAIL {new.name}: tokens differ from token {where}: "
                  f"{old_tokens[where:where + 5]} became {new_tokens[where:where + 5]}"
                  if old_tokens != new_tokens else f"FAIL {new.name}: the span listing differs")
    print(f"same tokens: {checked - failed} of {checked} expectations")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
