#include "platform/drawing/TextDecoder.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <stdexcept>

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

std::string IconvNameOfCodePage(std::string_view cp) {
  std::string upper;
  for (char c : cp) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  while (!upper.empty() && (upper.back() == ' ' || upper.back() == '\t')) upper.pop_back();
  struct Entry {
    std::string_view dxf, iconv;
  };
  static constexpr Entry kTable[] = {
      {"ANSI_1250", "CP1250"}, {"ANSI_1251", "CP1251"}, {"ANSI_1252", "CP1252"},
      {"ANSI_1253", "CP1253"}, {"ANSI_1254", "CP1254"}, {"ANSI_1255", "CP1255"},
      {"ANSI_1256", "CP1256"}, {"ANSI_1257", "CP1257"}, {"ANSI_1258", "CP1258"},
      {"ANSI_874", "CP874"},   {"ANSI_932", "CP932"},   {"ANSI_936", "GBK"},
      {"ANSI_949", "UHC"},     {"ANSI_950", "BIG5"},    {"ANSI_1361", "JOHAB"},
      {"UTF8", "UTF-8"},       {"UTF-8", "UTF-8"},
  };
  for (const Entry& e : kTable)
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
}

void TextDecoder::UseCodePage(std::string_view dwgCodePage) {
  Close();
  std::string name = IconvNameOfCodePage(dwgCodePage);
  if (name.empty()) name = "CP1252";
  encoding_ = name;
  utf8_ = name == "UTF-8";
}

void TextDecoder::Convert(std::string_view raw, std::string& out) {
  if (utf8_) {
    for (std::size_t i = 0; i < raw.size();) {
      char32_t cp;
      const std::size_t len = text::DecodeUtf8(raw, i, cp);
      if (len == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(raw.substr(i, len));
        i += len;
      }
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
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buffer, static_cast<std::size_t>(o - buffer));
}

std::string TextDecoder::Decode(std::string_view raw) {
  if (IsPlain(raw)) return std::string(raw);
  std::string utf8;
  utf8.reserve(raw.size() + 8);
  Convert(raw, utf8);
  if (utf8.find("\\U+") == std::string::npos)
    return utf8;
  return DecodeUnicodeEscapes(utf8);
}

std::string DecodeUnicodeEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\\' && i + 7 <= s.size() && s[i + 1] == 'U' &&
        s[i + 2] == '+') {
      char32_t cp = 0;
      bool ok = true;
      for (std::size_t k = 3; k < 7; ++k) {
        const int h = HexValue(s[i + k]);
        if (h < 0) {
          ok = false;
          break;
        }
        cp = (cp << 4) | static_cast<char32_t>(h);
      }
      if (ok) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
          out += kReplacement;
        else
          text::AppendUtf8(cp, out);
        i += 7;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

}  // namespace zuv::drawing
