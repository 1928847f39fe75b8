// Text handling shared by the add-in: the platform's standard upper-casing
// (full Unicode simple case mapping, letters with diacritics included) and
// trimming of space characters. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "support/Ascii.h"

namespace zuv::text {

// Upper-cases a UTF-8 text. Bytes that are not valid UTF-8 are kept as they
// are. Independent of the process locale.
std::string UpperCase(std::string_view text);

// The length of the valid UTF-8 sequence at text[i] (its code point in cp),
// or 0 when none starts there (overlong forms and surrogates are invalid).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) noexcept;

// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t cp, std::string& out);

// True when the text holds only ASCII characters.
bool IsAscii(std::string_view text) noexcept;

// Removes space characters (U+0020 only) at both ends.
constexpr std::string_view Trim(std::string_view text) noexcept { return ascii::TrimSpaces(text); }

}  // namespace zuv::text
