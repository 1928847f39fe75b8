// Typed values in the per-user settings store, one section per major
// version, with fallback to older sections on reading.
#pragma once

#include <string>
#include <string_view>

#include "settings/SettingValue.h"

namespace zuv::settings {

// Stores the text form of Value under the product's application name, the
// current major version's section and Key. True when no step failed; no
// failure leaves it.
bool ZUV_SAVESETTING(std::string_view Key, const SettingValue& Value);

// Reads Key from the current section, falling back to older sections; the
// kind of Default decides the conversion; writes Default back when the key
// is missing everywhere or the value found equals Default. Failures of the
// store and of a truth-value conversion pass on as exceptions.
SettingValue ZUV_GETSETTING(std::string_view Key, const SettingValue& Default);

// The section name for a version number: its digits before the first "," or ".".
std::string ZUV_INTEGERTEXT(const SettingValue& Number);

// The number reading: blanks, tabs and line feeds removed, then sign,
// digits, "." and digits, exponent; "&H" and "&O" forms; 0 when nothing reads.
double ReadNumber(std::string_view text);

// True when the whole text, blanks, tabs and line feeds removed, is one
// number of the number reading (at least one digit, nothing left over).
bool IsNumberText(std::string_view text);

// The text that the reader passes as the default of every store lookup; a
// lookup that returns it counts as no value in that section.
inline constexpr std::string_view kSentinel = "KESTROVAHATHEUTENICHTSZUTUN";

// The application name (the product name upper-cased) and the section of the
// current major version, both taken afresh at every call.
std::string ApplicationName();
std::string CurrentSection();

}  // namespace zuv::settings
