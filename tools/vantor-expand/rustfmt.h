// Running rustfmt on printed code.
#pragma once

#include <optional>
#include <string>

namespace vantor::expand_tool {

// What came of running rustfmt.
struct RustfmtRun {
  bool found = false;                    // the program could be started
  std::optional<std::string> formatted;  // its output, when it exited with status 0
  std::string failure;                   // why there is no output, for a message
};

// Runs `program` (found on PATH when it holds no directory) as
// `program --edition 2021 --emit stdout` with `code` on its standard input. Its standard error
// is the tool's own, so rustfmt's messages reach the user.
RustfmtRun run_rustfmt(const std::string& program, const std::string& code);

}  // namespace vantor::expand_tool
