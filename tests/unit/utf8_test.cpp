// The UTF-8 codec, and what the lower-caser does with bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "adt/lower_case.h"
#include "adt/utf8.h"
#include "tools/lib/std_text.h"

namespace {

using vantor::Text;

struct DecodeCase {
  std::string_view bytes;
  size_t length;  // 0: not valid UTF-8
  char32_t cp;
};

size_t decode(std::string_view bytes, char32_t& cp) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return vantor::decode_utf8(p, p + bytes.size(), cp);
}

TEST(Utf8, DecodesEachFormAndRejectsInvalidSequences) {
  const DecodeCase cases[] = {
      {{"\0", 1}, 1, 0},
      {"A", 1, 'A'},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},  // the first two-byte form
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},  // just below the surrogates
      {"\xEE\x80\x80", 3, 0xE000},  // just above them
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC3\xA9xyz", 2, 0xE9},  // only the first sequence is read
      {"\x80", 0, 0},            // a continuation byte alone
      {"\xBF", 0, 0},
      {"\xF8\x88\x80\x80\x80", 0, 0},  // five-byte and longer forms do not exist
      {"\xFF", 0, 0},
      {"\xC0\x80", 0, 0},          // overlong NUL
      {"\xC1\xBF", 0, 0},          // overlong U+7F
      {"\xE0\x9F\xBF", 0, 0},      // overlong U+7FF
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong U+FFFF
      {"\xED\xA0\x80", 0, 0},      // U+D800, a surrogate
      {"\xED\xBF\xBF", 0, 0},      // U+DFFF
      {"\xF4\x90\x80\x80", 0, 0},  // U+110000
      {"\xF7\xBF\xBF\xBF", 0, 0},  // U+1FFFFF
      {"\xC3", 0, 0},              // truncated at the end of the text
      {"\xE2\x82", 0, 0},
      {"\xF0\x9F\x98", 0, 0},
      {"\xC3(", 0, 0},  // a continuation byte missing
      {"\xE2(\xAC", 0, 0},
      {"\xF0\x9F\x98(", 0, 0},
  };
  for (const DecodeCase& c : cases) {
    char32_t cp = 0xFFFFFFFF;
    const size_t length = decode(c.bytes, cp);
    EXPECT_EQ(length, c.length) << testing::PrintToString(std::string(c.bytes));
    if (c.length != 0) {
      EXPECT_EQ(static_cast<uint32_t>(cp), static_cast<uint32_t>(c.cp))
          << testing::PrintToString(std::string(c.bytes));
    }
  }
}

TEST(Utf8, EncodesEachFormAndDecodesBackToTheSameCodePoint) {
  const std::pair<char32_t, std::string_view> cases[] = {
      {0, {"\0", 1}},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, bytes] : cases) {
    Text out = "x";
    vantor::append_utf8(out, cp);
    EXPECT_EQ(vantor::std_string(out), "x" + std::string(bytes)) << std::hex << uint32_t{cp};
    char32_t back = 0;
    EXPECT_EQ(decode(bytes, back), bytes.size());
    EXPECT_EQ(static_cast<uint32_t>(back), static_cast<uint32_t>(cp));
  }
}

// Each byte that does not start a valid sequence is kept as it is, and the text around it is
// lower-cased: an overlong `A` stays two bytes, not an `a`.
TEST(LowerCase, KeepsBytesThatAreNotUtf8AsTheyAre) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\xC3\x89\xFF\xC3\x89", "\xC3\xA9\xFF\xC3\xA9"},
      {"\xC3\x89\xC1\x81", "\xC3\xA9\xC1\x81"},            // overlong `A`
      {"\xC3\x89\xED\xA0\x80X", "\xC3\xA9\xED\xA0\x80x"},  // a surrogate
      {"X\xC3\x89\xC3", "x\xC3\xA9\xC3"},                  // truncated at the end
      {"\x80\xCE\xA3", "\x80\xCF\x83"},  // a stray byte is not a cased letter before Σ
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(vantor::std_string(vantor::to_lower(text)), std::string(expected))
        << testing::PrintToString(std::string(text));
  }
}

}  // namespace
