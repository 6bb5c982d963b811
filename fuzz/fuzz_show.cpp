// Prints what the structured decoder makes of fuzz inputs, to turn a finding into a readable
// test case: `fuzz_show FILE...` prints each file's argument and item streams as source text.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tools/lib/printer.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    vantor::fuzz::LazyGroups lazy;
    vantor::fuzz::Decoded in = vantor::fuzz::decode_tokens(bytes.data(), bytes.size(), lazy);
    std::printf("== %s\nargs: %s\nitem: %s\n", argv[i], vantor::print(in.args).c_str(),
                vantor::print(in.item).c_str());
  }
  return 0;
}
