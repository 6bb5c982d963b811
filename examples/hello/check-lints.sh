#!/usr/bin/env bash
# Runs clippy on the example (program and tests) and fails if it reports any warning or error
# in the example itself: the code that `#[vantor::main]` and `#[vantor::test]` generate must not
# trip the lints that the example turns on, `clippy::expect_used` and
# `clippy::diverging_sub_expression` among them.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$(pwd)/examples/hello/
messages=$(cargo clippy --offline -p hello --all-targets --message-format=json --quiet)
python3 - "$here" "$messages" <<'PY'
import json, sys
here, lines = sys.argv[1], sys.argv[2].splitlines()
found = []
for line in lines:
    try:
        msg = json.loads(line)
    except ValueError:
        continue
    if msg.get("reason") != "compiler-message" or not msg.get("manifest_path", "").startswith(here):
        continue
    diagnostic = msg["message"]
    if diagnostic["level"] in ("warning", "error") and diagnostic.get("spans"):
        found.append(diagnostic["rendered"])
if found:
    print("clippy reports on the example:\n" + "\n".join(found))
    sys.exit(1)
print("clippy: no warnings in examples/hello")
PY
