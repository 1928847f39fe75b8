// ASCII character tests, trimming and case-insensitive comparison, for the
// byte texts of files and names (DXF tags, INI lines, setting texts, member
// names). Independent of the process locale; bytes above 0x7F are letters of
// no case.
#pragma once

#include <cstddef>
#include <string_view>

namespace zuv::ascii {

constexpr bool IsSpace(char c) noexcept { return c == ' '; }
// Space and tab.
constexpr bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }
// Space, tab and a carriage return (what a line of a text file may carry
// around its content).
constexpr bool IsLineBlank(char c) noexcept { return IsBlank(c) || c == '\r'; }
// Space, tab, line feed and carriage return.
constexpr bool IsWhitespace(char c) noexcept { return IsLineBlank(c) || c == '\n'; }

// The text without the characters at both ends for which trimmed(c) holds.
template <class Predicate>
constexpr std::string_view Trim(std::string_view text, Predicate trimmed) noexcept {
  while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
  return text;
}
constexpr std::string_view TrimSpaces(std::string_view text) noexcept { return Trim(text, IsSpace); }
constexpr std::string_view TrimLineBlanks(std::string_view text) noexcept { return Trim(text, IsLineBlank); }
constexpr std::string_view TrimWhitespace(std::string_view text) noexcept { return Trim(text, IsWhitespace); }

constexpr char ToLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ToUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when both texts are equal with ASCII letters compared without case.
constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  return true;
}

}  // namespace zuv::ascii
