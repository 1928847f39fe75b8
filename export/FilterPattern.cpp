#include "export/FilterPattern.h"

#include "support/TextCase.h"

namespace zuv::exporting {
namespace {

// Bytes that are not UTF-8 become characters that valid UTF-8 never yields
// (lone surrogate codes), so they only match themselves, "?" and lists.
constexpr char32_t kRawByte = 0xDC00;

// Decodes the character at text[i], advancing i; a byte that starts no
// valid UTF-8 sequence stands for itself (kRawByte + byte).
char32_t NextChar(std::string_view text, std::size_t& i) {
  char32_t cp = 0;
  if (const std::size_t len = text::DecodeUtf8(text, i, cp)) {
    i += len;
    return cp;
  }
  return kRawByte + static_cast<unsigned char>(text[i++]);
}

std::u32string Decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out += NextChar(text, i);
  return out;
}

}  // namespace

FilterPattern::FilterPattern(std::string_view pattern) {
  const std::u32string p = Decode(text::UpperCase(pattern));
  bool onlyStars = true;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c != U'*') onlyStars = false;
    switch (c) {
      case U'*':
        if (tokens_.empty() || tokens_.back().kind != Kind::AnyRun) tokens_.push_back({Kind::AnyRun});
        break;
      case U'?': tokens_.push_back({Kind::AnyOne}); break;
      case U'#': tokens_.push_back({Kind::Digit}); break;
      case U'[': {
        std::size_t j = i + 1;
        const bool negated = j < p.size() && p[j] == U'!';
        if (negated) ++j;
        const std::size_t close = p.find(U']', j);
        if (close == std::u32string::npos)
          throw PatternError("opening bracket without closing bracket");
        Token t{negated ? Kind::NotSet : Kind::Set};
        t.first = static_cast<std::uint32_t>(ranges_.size());
        while (j < close) {
          const char32_t low = p[j];
          if (j + 2 < close && p[j + 1] == U'-') {
            const char32_t high = p[j + 2];
            if (high < low) throw PatternError("range whose first character has the higher code");
            ranges_.push_back({low, high});
            j += 3;
          } else {
            ranges_.push_back({low, low});
            ++j;
          }
        }
        t.count = static_cast<std::uint32_t>(ranges_.size()) - t.first;
        // [] stands for the empty text and so adds nothing.
        if (t.count > 0 || negated) tokens_.push_back(t);
        i = close;
        break;
      }
      default: {
        Token t{Kind::Literal};
        t.ch = c;
        tokens_.push_back(t);
      }
    }
  }
  matchesAll_ = onlyStars && !p.empty();
}

bool FilterPattern::TokenMatches(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Kind::Literal: return c == token.ch;
    case Kind::AnyOne: return true;
    case Kind::Digit: return c >= U'0' && c <= U'9';
    case Kind::Set:
    case Kind::NotSet: {
      bool in = false;
      for (std::uint32_t k = token.first; k < token.first + token.count && !in; ++k)
        in = c >= ranges_[k].low && c <= ranges_[k].high;
      return in == (token.kind == Kind::Set);
    }
    case Kind::AnyRun: break;
  }
  return false;
}

bool FilterPattern::Matches(std::string_view text) const {
  if (matchesAll_) return true;
  // Every token but "*" takes exactly one character, so the classic
  // backtracking to the last "*" finds a match when there is one.
  const std::u32string s = Decode(text);
  std::size_t ti = 0, si = 0;
  std::size_t starToken = SIZE_MAX, starText = 0;
  while (si < s.size()) {
    if (ti < tokens_.size() && tokens_[ti].kind == Kind::AnyRun) {
      starToken = ti++;
      starText = si;
    } else if (ti < tokens_.size() && TokenMatches(tokens_[ti], s[si])) {
      ++ti;
      ++si;
    } else if (starToken != SIZE_MAX) {
      ti = starToken + 1;
      si = ++starText;
    } else {
      return false;
    }
  }
  while (ti < tokens_.size() && tokens_[ti].kind == Kind::AnyRun) ++ti;
  return ti == tokens_.size();
}

}  // namespace zuv::exporting
