/*
 * Turns raw drawing text into UTF-8 in two stages. Decode returns plain ASCII at once; otherwise
 * Convert translates the bytes from the selected encoding, and any backslash left in the result
 * sends it on to the escape pass. UseUtf8 and UseCodePage set the encoding name and the flags that
 * steer Convert, and close the old iconv descriptor; Convert opens a new one on first need and
 * keeps it for later texts. That descriptor carries conversion state, so one decoder must not
 * decode on two threads at once.
 */
#include "platform/drawing/TextDecoder.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <stdexcept>

#include "support/Ascii.h"
#include "support/TextCase.h"

namespace zuv::drawing {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace {

// Lookup compares `dxf` with an upper-cased name, so an entry written in lower case would never
// match.
struct CodePage {
  std::string_view dxf, iconv;
};

// $DWGCODEPAGE names as CAD programs write them, and glibc's converters.
constexpr CodePage kCodePages[] = {
    {"ANSI_874", "CP874"},       {"ANSI_932", "CP932"},       {"ANSI_936", "GBK"},
    {"ANSI_949", "UHC"},         {"ANSI_950", "BIG5"},        {"ANSI_1250", "CP1250"},
    {"ANSI_1251", "CP1251"},     {"ANSI_1252", "CP1252"},     {"ANSI_1253", "CP1253"},
    {"ANSI_1254", "CP1254"},     {"ANSI_1255", "CP1255"},     {"ANSI_1256", "CP1256"},
    {"ANSI_1257", "CP1257"},     {"ANSI_1258", "CP1258"},     {"ANSI_1361", "JOHAB"},
    {"DOS437", "CP437"},         {"DOS720", "CP720"},         {"DOS737", "CP737"},
    {"DOS775", "CP775"},         {"DOS850", "CP850"},         {"DOS852", "CP852"},
    {"DOS855", "CP855"},         {"DOS857", "CP857"},         {"DOS860", "CP860"},
    {"DOS861", "CP861"},         {"DOS862", "CP862"},         {"DOS863", "CP863"},
    {"DOS864", "CP864"},         {"DOS865", "CP865"},         {"DOS866", "CP866"},
    {"DOS869", "CP869"},         {"DOS932", "CP932"},         {"ISO8859-1", "ISO-8859-1"},
    {"ISO8859-2", "ISO-8859-2"}, {"ISO8859-3", "ISO-8859-3"}, {"ISO8859-4", "ISO-8859-4"},
    {"ISO8859-5", "ISO-8859-5"}, {"ISO8859-6", "ISO-8859-6"}, {"ISO8859-7", "ISO-8859-7"},
    {"ISO8859-8", "ISO-8859-8"}, {"ISO8859-9", "ISO-8859-9"}, {"ISO8859-10", "ISO-8859-10"},
    {"MACINTOSH", "MACINTOSH"},  {"GB2312", "GBK"},           {"KSC5601", "UHC"},
    {"JOHAB", "JOHAB"},          {"BIG5", "BIG5"},            {"UTF8", "UTF-8"},
    {"UTF-8", "UTF-8"},
};

// The code pages of \M+n escapes (n = 1..5).
constexpr std::string_view kEscapePages[] = {"CP932", "BIG5", "UHC", "JOHAB", "GBK"};

// DOS 720 (Arabic), which glibc lacks: 0x80..0xFF (from the platform's table;
// bytes it leaves unassigned are U+FFFD).
constexpr char16_t kCp720[128] = {
    0xFFFD, 0xFFFD, 0x00E9, 0x00E2, 0xFFFD, 0x00E0, 0xFFFD, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x0651, 0x0652, 0x00F4, 0x00A4, 0x0640,
    0x00FB, 0x00F9, 0x0621, 0x0622, 0x0623, 0x0624, 0x00A3, 0x0625, 0x0626, 0x0627, 0x0628,
    0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633,
    0x0634, 0x0635, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0636, 0x0637, 0x0638,
    0x0639, 0x063A, 0x0641, 0x00B5, 0x0642, 0x0643, 0x0644, 0x0645, 0x0646, 0x0647, 0x0648,
    0x0649, 0x064A, 0x2261, 0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Decides whether UseCodePage leaves the UTF-8 guess off. A multi-byte converter added to
// kCodePages has to be listed here too: genuine double-byte text can happen to be valid UTF-8 and
// would then be misread.
bool IsMultiByte(std::string_view iconvName) {
  return iconvName == "CP932" || iconvName == "GBK" || iconvName == "UHC" ||
         iconvName == "BIG5" || iconvName == "JOHAB" || iconvName == "UTF-8";
}

// Valid UTF-8 holding at least one multi-byte sequence.
bool LooksLikeUtf8(std::string_view raw) {
  bool multi = false;
  for (std::size_t i = 0; i < raw.size();) {
    if (static_cast<unsigned char>(raw[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t len = text::DecodeUtf8(raw, i, cp);
    // One bad sequence rules out UTF-8 for the whole text. In CP1252 a lone 0xE9 before an ASCII
    // letter fails here, while 0xC3 0xA9 passes as one character.
    if (len < 2) return false;
    multi = true;
    i += len;
  }
  return multi;
}

// Two bytes of a \M+n escape in the given code page; empty when they are no
// character there.
std::string DecodeDoubleByte(std::string_view page, unsigned bytes) {
  iconv_t cd = iconv_open("UTF-8", std::string(page).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // High byte first: 0x82A0 becomes 0x82, 0xA0.
  char in[2] = {static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)};
  char out[16];
  char* ip = in;
  char* op = out;
  std::size_t inLeft = 2, outLeft = sizeof out;
  const std::size_t rc = iconv(cd, &ip, &inLeft, &op, &outLeft);
  iconv_close(cd);
  // An invalid or incomplete pair gives an empty text, on which the caller leaves the escape as
  // written.
  if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return {};
  return std::string(out, static_cast<std::size_t>(op - out));
}

// Reads exactly four hex digits of either case, most significant first: "00E9" gives 0xE9. On
// failure `value` may hold a partial number, so it counts only after a true result.
bool Hex4(std::string_view s, std::size_t at, char32_t& value) {
  if (at + 4 > s.size()) return false;
  value = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const int h = HexValue(s[k]);
    if (h < 0) return false;
    value = (value << 4) | static_cast<char32_t>(h);
  }
  return true;
}

}  // namespace

// Matches the whole name after upper-casing it and dropping trailing spaces and tabs, so
// "ansi_1252 " gives "CP1252". Leading blanks stay and prevent a match.
std::string IconvNameOfCodePage(std::string_view cp) {
  std::string upper;
  for (char c : cp) upper += ascii::ToUpper(c);
  while (!upper.empty() && (upper.back() == ' ' || upper.back() == '\t')) upper.pop_back();
  for (const CodePage& e : kCodePages)
    if (upper == e.dxf) return std::string(e.iconv);
  return {};
}

bool TextDecoder::IsPlain(std::string_view raw) noexcept {
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') return false;
  return true;
}

TextDecoder::TextDecoder() = default;
TextDecoder::~TextDecoder() { Close(); }

void TextDecoder::Close() {
  if (cd_) iconv_close(static_cast<iconv_t>(cd_));
  cd_ = nullptr;
}

void TextDecoder::UseUtf8() {
  Close();
  encoding_ = "UTF-8";
  utf8_ = true;
  guessUtf8_ = false;
}

void TextDecoder::UseCodePage(std::string_view dwgCodePage) {
  // The old descriptor has to go, or Convert would reuse it for the new page.
  Close();
  std::string name = IconvNameOfCodePage(dwgCodePage);
  if (name.empty()) name = "CP1252";
  encoding_ = name;
  utf8_ = name == "UTF-8";
  guessUtf8_ = !IsMultiByte(name);
}

// Appends to `out` by one of three routes: checked UTF-8, the CP720 table, or iconv. The UTF-8
// guess is made anew for each text, so one file may mix both encodings.
void TextDecoder::Convert(std::string_view raw, std::string& out) {
  if (utf8_ || (guessUtf8_ && LooksLikeUtf8(raw))) {
    for (std::size_t i = 0; i < raw.size();) {
      char32_t cp;
      const std::size_t len = text::DecodeUtf8(raw, i, cp);
      if (len == 0) {
        // One replacement per bad byte, then a retry at the next, keeps the text after the damage:
        // 0xFF 0x41 gives U+FFFD and "A".
        out += kReplacement;
        ++i;
      } else {
        out.append(raw.substr(i, len));
        i += len;
      }
    }
    return;
  }
  if (encoding_ == "CP720") {
    for (char c : raw) {
      const auto u = static_cast<unsigned char>(c);
      // The table starts at byte 0x80, so the index stays within 0..127.
      text::AppendUtf8(u < 0x80 ? char32_t{u} : char32_t{kCp720[u - 0x80]}, out);
    }
    return;
  }
  if (!cd_) {
    iconv_t cd = iconv_open("UTF-8", encoding_.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      // glibc always has the single-byte pages; fall back to the default.
      cd = iconv_open("UTF-8", "CP1252");
      if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("cannot open the text conversion from " + encoding_);
    }
    cd_ = cd;
  }
  iconv_t cd = static_cast<iconv_t>(cd_);
  // Null pointers reset the conversion state, which an earlier text may have left in the reused
  // descriptor.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[1024];
  char* in = const_cast<char*>(raw.data());
  std::size_t inLeft = raw.size();
  while (inLeft > 0) {
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    if (rc == static_cast<std::size_t>(-1)) {
      // The buffer is full, not the input bad: iconv has already moved `in` and `inLeft` past what
      // it converted, so the loop goes on with an emptied buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut at the end): skip one byte.
      out += kReplacement;
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // Pages with combining marks (1255, 1258) hold back the last character.
  char* o = buffer;
  std::size_t oLeft = sizeof buffer;
  // Null input with a real output buffer makes iconv write out what it still holds. Without this
  // call a text ending in such a character would lose it.
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buffer, static_cast<std::size_t>(o - buffer));
}

std::string TextDecoder::Decode(std::string_view raw) {
  if (IsPlain(raw)) return std::string(raw);
  std::string utf8;
  utf8.reserve(raw.size() + 8);
  // Conversion must come before the search for backslashes: in pages such as CP932 the second byte
  // of a character can be 0x5C, the code of a backslash.
  Convert(raw, utf8);
  if (utf8.find('\\') == std::string::npos) return utf8;
  return DecodeUnicodeEscapes(utf8);
}

// Makes one pass and does not scan its own output, so an escape that yields a backslash starts no
// new escape. Malformed escapes are copied as they stand.
std::string DecodeUnicodeEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    if (s[i] == '\\' && i + 3 <= s.size() && s[i + 1] == 'U' && s[i + 2] == '+' &&
        Hex4(s, i + 3, cp)) {
      i += 7;
      char32_t low = 0;
      // `i` is now past the first escape, at a possible second one. If no low half follows, only
      // the first is used up and the next round decodes what comes after it.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 7 <= s.size() && s[i] == '\\' &&
          s[i + 1] == 'U' && s[i + 2] == '+' && Hex4(s, i + 3, low) && low >= 0xDC00 &&
          low <= 0xDFFF) {
        // For \U+D83D\U+DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        text::AppendUtf8(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00), out);
        i += 7;
      } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        out += kReplacement;  // half of a pair
      } else {
        text::AppendUtf8(cp, out);
      }
      continue;
    }
    // \M+nXXXX: a double-byte character of code page n (1..5).
    if (s[i] == '\\' && i + 8 <= s.size() && (s[i + 1] == 'M' || s[i + 1] == 'm') &&
        s[i + 2] == '+' && s[i + 3] >= '1' && s[i + 3] <= '5' && Hex4(s, i + 4, cp)) {
      // The checks above keep the page index within 0..4 and the value within two bytes.
      const std::string c = DecodeDoubleByte(kEscapePages[s[i + 3] - '1'], cp);
      if (!c.empty()) {
        out += c;
        i += 8;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

}  // namespace zuv::drawing
