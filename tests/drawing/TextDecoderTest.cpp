// Code pages and \U+ escapes.
#include <gtest/gtest.h>

#include "platform/drawing/TextDecoder.h"

namespace {

using zuv::drawing::DecodeUnicodeEscapes;
using zuv::drawing::TextDecoder;

TEST(TextDecoder, CodePages) {
  struct Case {
    const char* page;
    std::string raw;
    std::string utf8;
  } cases[] = {
      {"ANSI_1252", "T\xFCren \x80", "Türen €"},
      {"ansi_1252", "\xE4", "ä"},
      {"ANSI_1250", "\xB3\xF3" "d\x9F", "łódź"},
      {"ANSI_1251", "\xCF\xEB\xE0\xED", "План"},
      {"ANSI_1253", "\xC1", "Α"},
      {"ANSI_874", "\xA1", "ก"},
      {"ANSI_1255", "\xF9\xEB\xE1\xE4", "שכבה"},  // last letter held back by iconv
      {"ANSI_1258", "\xD0o\xF2", "Đọ"},   // o + combining dot below
      {"ANSI_932", "\x83\x65\x83\x58\x83\x67", "テスト"},
      {"ANSI_936", "\xB2\xE2\xCA\xD4", "测试"},
      {"ANSI_949", "\xC7\xD1", "한"},
      {"ANSI_950", "\xB4\xFA\xB8\xD5", "測試"},
      {"", "\xFC", "ü"},            // missing: ANSI_1252
      {"DOS_WHATEVER", "\xFC", "ü"},  // unknown: ANSI_1252
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    TextDecoder d;
    d.UseCodePage(c.page);
    EXPECT_EQ(d.Decode(c.raw), c.utf8);
  }
}

TEST(TextDecoder, Utf8AndEscapes) {
  TextDecoder d;  // UTF-8
  EXPECT_EQ(d.Decode("Wall_\xC3\x9C" "ber"), "Wall_Über");
  EXPECT_EQ(d.Decode("W\\U+00E4nde \\U+20AC\\U+00e4"), "Wände €ä");
  EXPECT_EQ(d.Decode("bad \xFF byte"), "bad \xEF\xBF\xBD byte");
  // Not an escape: too short or not hex; kept as it is.
  EXPECT_EQ(DecodeUnicodeEscapes("\\U+12 \\U+XYZW \\u+00E4"), "\\U+12 \\U+XYZW \\u+00E4");

  d.UseCodePage("ANSI_1252");  // escapes also in code page files
  EXPECT_EQ(d.Decode("\\U+00DC\xE4"), "Üä");
  d.UseCodePage("ANSI_932");  // a trail byte 0x5C is no escape
  EXPECT_EQ(d.Decode("\x95\x5CU+00E4"), "表U+00E4");
}

TEST(TextDecoder, UndecodableBytesBecomeReplacementCharacters) {
  TextDecoder d;
  d.UseCodePage("ANSI_932");
  EXPECT_EQ(d.Decode("a\x83"), "a\xEF\xBF\xBD");  // lead byte cut off at the end
  d.UseCodePage("ANSI_1253");
  EXPECT_EQ(d.Decode("\xAA x"), "\xEF\xBF\xBD x");  // unassigned in 1253
}

}  // namespace
