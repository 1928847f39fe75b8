/*
 * Upper-cases UTF-8 text one code point at a time: ASCII bytes go through ascii::ToUpper, longer
 * sequences are decoded, mapped through a locale object that is built once, and encoded again. A
 * byte that starts no valid sequence is copied unchanged, so the loop moves on by at least one
 * byte each round. The result can differ in length from the input, since a mapped letter may need
 * another number of bytes.
 */
#include "support/TextCase.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace zuv::text {
namespace {

// glibc's C.UTF-8 locale carries the Unicode case tables; using it through
// towupper_l keeps the result independent of the process locale. Freed when
// the library that holds it is unloaded.
class Utf8CaseLocale {
 public:
  Utf8CaseLocale() : loc_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}
  ~Utf8CaseLocale() {
    if (loc_) freelocale(loc_);
  }
  Utf8CaseLocale(const Utf8CaseLocale&) = delete;
  Utf8CaseLocale& operator=(const Utf8CaseLocale&) = delete;
  locale_t Get() const { return loc_; }

 private:
  locale_t loc_;
};

locale_t Utf8Locale() {
  // Built on the first call, under the language's own lock for static locals; if newlocale fails,
  // later calls get the null locale too.
  static const Utf8CaseLocale loc;
  return loc.Get();
}

}  // namespace

// The caller must keep i below text.size(), as the first byte is read unchecked. When the result
// is 0, cp may hold a partial value.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) noexcept {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = b(i);
  std::size_t len;
  if (c < 0x80) { cp = c; return 1; }
  if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
  else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
  else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
  else return 0;
  if (i + len > text.size()) return 0;
  // Each continuation byte adds six bits: for C3 A4 the lead gives 3, then 3 << 6 | 0x24 = 0xE4.
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The smallest code point for each length, indexed by len: C0 80 decodes to 0, below 0x80, and
  // is refused.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsAscii(std::string_view text) noexcept {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string UpperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  locale_t loc = Utf8Locale();
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += ascii::ToUpper(static_cast<char>(c));
      ++i;
      continue;
    }
    char32_t cp;
    std::size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {  // not UTF-8: keep the byte
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Without the locale, letters beyond ASCII stay as they are.
    char32_t up = loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc)) : cp;
    AppendUtf8(up, out);
    i += len;
  }
  return out;
}

}  // namespace zuv::text
