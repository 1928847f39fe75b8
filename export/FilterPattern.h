// The filter pattern language of the layer and block name filters.
//
//   *        any run of characters, the empty run included
//   ?        exactly one character
//   #        exactly one digit 0 to 9
//   [list]   one character of the list; [!list] one character not in it.
//            In a list, a-c is every character from a to c by code (lower
//            first); "-" at the start (after "!") or at the end stands for
//            itself, and so do "*", "?", "#" and "[". [] matches the empty
//            text; [!] matches any one character.
//   other    itself, "!" and "]" outside a list included.
//
// The whole text must match the whole pattern. The pattern is upper-cased as
// a whole (zuv::text::UpperCase) before it is compiled; texts are matched as
// given, so callers upper-case them. Characters are UTF-8 and compared by
// their code points; a byte that is not UTF-8 is one character of its own.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::exporting {

// A pattern that has no meaning: an opening bracket without its closing
// bracket, or a range whose first character has the higher code.
class PatternError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class FilterPattern {
 public:
  // Upper-cases and compiles the pattern; throws PatternError.
  explicit FilterPattern(std::string_view pattern);

  bool Matches(std::string_view text) const;

 private:
  enum class Kind : std::uint8_t { Literal, AnyOne, Digit, AnyRun, Set, NotSet };
  struct Token {
    Kind kind;
    char32_t ch = 0;           // Literal
    std::uint32_t first = 0;   // Set, NotSet: ranges [first, first + count)
    std::uint32_t count = 0;
  };
  struct Range {
    char32_t low, high;
  };

  bool TokenMatches(const Token& token, char32_t c) const;

  std::vector<Token> tokens_;
  std::vector<Range> ranges_;
  bool matchesAll_ = false;  // the pattern is only asterisks
};

}  // namespace zuv::exporting
