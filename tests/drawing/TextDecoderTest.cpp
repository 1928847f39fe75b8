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
      {"DOS437", "Sch\x84" "chte", "Schächte"},
      {"DOS720", "\xA0\xA5\xA9", "بحر"},
      {"DOS737", "\x80\x99", "Αβ"},
      {"DOS775", "\xD0\xD1", "ąč"},
      {"DOS850", "Sch\x84" "chte", "Schächte"},
      {"dos850", "\x84", "ä"},
      {"DOS852", "\x88\xA2" "d\xAB", "łódź"},
      {"DOS855", "\xDD\xD0\xA0\xD4", "План"},
      {"DOS857", "\x9F\x8D", "şı"},
      {"DOS860", "\x87\x84o", "ção"},
      {"DOS861", "\x8D\x8C", "Þð"},
      {"DOS862", "\x99\x8B\x81\x84", "שכבה"},
      {"DOS863", "\x82t\x82", "été"},
      {"DOS864", "\xE0", "ـ"},
      {"DOS865", "\x9D\x9B", "Øø"},
      {"DOS866", "\x91\xAB\xAE\xA9", "Слой"},
      {"DOS869", "\xA4\xD7", "Αβ"},
      {"DOS932", "\x83\x65\x83\x58\x83\x67", "テスト"},
      {"ANSI_1254", "\xFE\xFD", "şı"},
      {"ANSI_1256", "\xC8", "ب"},
      {"ANSI_1257", "\xE0", "ą"},
      {"ANSI_1361", "\xD0\x65", "한"},
      {"ISO8859-1", "\xE4", "ä"},
      {"ISO8859-2", "\xB3\xF3" "d\xBC", "łódź"},
      {"ISO8859-3", "\xB6", "ĥ"},
      {"ISO8859-4", "\xB3", "ŗ"},
      {"ISO8859-5", "\xBF\xDB\xD0\xDD", "План"},
      {"ISO8859-6", "\xC8", "ب"},
      {"ISO8859-7", "\xC1\xE2", "Αβ"},
      {"ISO8859-8", "\xF9", "ש"},
      {"ISO8859-9", "\xFE\xFD", "şı"},
      {"ISO8859-10", "\xBF", "ŋ"},
      {"MACINTOSH", "Sch\x8A" "chte", "Schächte"},
      {"GB2312", "\xB2\xE2\xCA\xD4", "测试"},
      {"KSC5601", "\xC7\xD1", "한"},
      {"JOHAB", "\xD0\x65", "한"},
      {"BIG5", "\xB4\xFA\xB8\xD5", "測試"},
      {"UTF8", "\xC3\xA4", "ä"},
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

// GDAL and others write UTF-8 under a single-byte page's header.
TEST(TextDecoder, Utf8UnderASingleByteCodePage) {
  TextDecoder d;
  d.UseCodePage("ANSI_1252");
  EXPECT_EQ(d.Decode("Sch\xC3\xA4" "chte"), "Schächte");
  EXPECT_EQ(d.Decode("Sch\xE4" "chte"), "Schächte");     // cp1252
  EXPECT_EQ(d.Decode("\xC3\xA4 \xE4"), "Ã¤ ä");            // not valid UTF-8 as a whole
  EXPECT_EQ(d.Decode("\xC3\xA4\\U+00DC"), "äÜ");
  d.UseCodePage("DOS850");
  EXPECT_EQ(d.Decode("Sch\xC3\xA4" "chte"), "Schächte");
  d.UseCodePage("ANSI_936");  // double-byte pages are left as they are
  EXPECT_EQ(d.Decode("\xC5\xAE"), "女");
}

TEST(TextDecoder, MultiByteEscapesAndSurrogatePairs) {
  TextDecoder d;
  d.UseCodePage("ANSI_1252");
  EXPECT_EQ(d.Decode("\\M+18365\\M+18358\\M+18367"), "テスト");
  EXPECT_EQ(d.Decode("a\\M+5B2E2b"), "a测b");
  EXPECT_EQ(d.Decode("\\M+3C7D1 \\M+2B4FA \\M+4D065"), "한 測 한");
  // Not an escape: unknown page, too short, or no character there.
  EXPECT_EQ(d.Decode("\\M+68365 \\M+183 \\M+1FFFF"), "\\M+68365 \\M+183 \\M+1FFFF");
  EXPECT_EQ(d.Decode("\\U+D83D\\U+DE00!"), "\U0001F600!");
  EXPECT_EQ(d.Decode("\\U+D83Dx \\U+DE00"), "\xEF\xBF\xBDx \xEF\xBF\xBD");  // halves alone
}

TEST(TextDecoder, UndecodableBytesBecomeReplacementCharacters) {
  TextDecoder d;
  d.UseCodePage("ANSI_932");
  EXPECT_EQ(d.Decode("a\x83"), "a\xEF\xBF\xBD");  // lead byte cut off at the end
  d.UseCodePage("ANSI_1253");
  EXPECT_EQ(d.Decode("\xAA x"), "\xEF\xBF\xBD x");  // unassigned in 1253
}

}  // namespace
