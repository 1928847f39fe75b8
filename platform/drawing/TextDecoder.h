// Turns DXF string values into UTF-8: the file's code page (R2007 and later
// files are UTF-8, earlier ones use $DWGCODEPAGE) and the \U+XXXX and
// \M+nXXXX escapes.
//
// Writers such as GDAL put UTF-8 into files whose header names a single-byte
// code page; under such a page, a text that is valid UTF-8 with at least one
// multi-byte sequence is taken as UTF-8 (a real single-byte text practically
// never is).
#pragma once

#include <string>
#include <string_view>

namespace zuv::drawing {

class TextDecoder {
 public:
  // A decoder for UTF-8 input.
  TextDecoder();
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // Selects the encoding of a file before R2007 by its $DWGCODEPAGE value
  // (such as "ANSI_1252"); an empty or unknown name selects ANSI_1252.
  void UseCodePage(std::string_view dwgCodePage);
  void UseUtf8();
  // The iconv name in use ("UTF-8", "CP1252", ...).
  const std::string& Encoding() const noexcept { return encoding_; }

  // Decodes raw file bytes to UTF-8. Bytes the encoding cannot decode become
  // U+FFFD. ASCII text without escapes is returned unchanged.
  std::string Decode(std::string_view raw);
  // True when Decode would return raw unchanged.
  static bool IsPlain(std::string_view raw) noexcept;

 private:
  void Convert(std::string_view raw, std::string& out);
  void Close();

  std::string encoding_ = "UTF-8";
  bool utf8_ = true;
  bool guessUtf8_ = false;  // a single-byte page: valid UTF-8 text is UTF-8
  void* cd_ = nullptr;  // iconv_t, opened on first use
};

// The iconv name of a $DWGCODEPAGE value, or an empty text when unknown.
std::string IconvNameOfCodePage(std::string_view dwgCodePage);

// Replaces the escapes \U+XXXX (four hex digits; a surrogate pair written as
// two escapes gives one character, a lone half U+FFFD) and \M+nXXXX (two
// bytes in hex of code page n: 1 = 932, 2 = 950, 3 = 949, 4 = 1361, 5 = 936)
// by the character.
std::string DecodeUnicodeEscapes(std::string_view utf8);

}  // namespace zuv::drawing
