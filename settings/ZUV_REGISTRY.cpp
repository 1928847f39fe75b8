/*
 * Saves and reads typed settings as text in the current store. Both directions address a value by
 * product name, major version and key; reading also tries older sections, converts by the
 * default's kind and may save the default.
 */
#include "settings/ZUV_REGISTRY.h"

#include <cmath>
#include <optional>

#include "ZUV_Version.h"
#include "settings/SettingsStore.h"
#include "support/TextCase.h"

namespace zuv::settings {
namespace {

std::string SectionOf(int major) { return ZUV_INTEGERTEXT(SettingValue(static_cast<std::int32_t>(major))); }

// A number value converts directly; a text by the number reading.
double NumberOf(const SettingValue& v) {
  if (v.IsNumber()) return v.AsNumber();
  return ReadNumber(v.TextForm());
}

}  // namespace

std::string ApplicationName() { return text::UpperCase(zuv::version::ProductName); }

std::string CurrentSection() { return SectionOf(zuv::version::Major); }

// The text form may carry a comma or a point as decimal separator, so both end the digits: "12,5"
// gives "12", and ".5" gives "0".
std::string ZUV_INTEGERTEXT(const SettingValue& Number) {
  const std::string text = Number.TextForm();
  const std::size_t end = text.find_first_of(",.");
  std::string digits = text.substr(0, end);
  return digits.empty() ? "0" : digits;
}

bool ZUV_SAVESETTING(std::string_view Key, const SettingValue& Value) {
  try {
    const std::string text = Value.TextForm();
    CurrentStore().Write(ApplicationName(), CurrentSection(), Key, text);
    return true;
  } catch (...) {
    return false;
  }
}

SettingValue ZUV_GETSETTING(std::string_view Key, const SettingValue& Default) {
  const std::string application = ApplicationName();
  SettingsStore& store = CurrentStore();
  std::optional<std::string> found;
  // With major version 3 the sections "3", "2", "1" and "0" are tried in turn, and the first hit
  // ends the search.
  for (int n = zuv::version::Major; n >= 0 && !found; --n) {
    std::string text = store.Read(application, SectionOf(n), Key, kSentinel);
    if (text != kSentinel) found = std::move(text);
  }
  const SettingValue valueFound = found ? SettingValue(*found) : Default;

  const std::string type = Default.TypeName();
  SettingValue converted;
  if (type == "INTEGER" || type == "LONG") {
    converted = SettingValue(std::floor(NumberOf(valueFound)));
  } else if (type == "SINGLE" || type == "DOUBLE") {
    converted = SettingValue(NumberOf(valueFound));
  } else if (type == "BOOLEAN" || type == "OPTIONBUTTON") {
    converted = SettingValue(valueFound.AsBoolean());
  } else {
    converted = valueFound;
  }

  // A value equal to the default comes back as found: with an INTEGER default of 5, a stored "5"
  // returns the text "5", a stored "6" the number 6. The save result is ignored, so a failed write
  // does not spoil the read.
  if (ValuesEqual(converted, Default)) {
    ZUV_SAVESETTING(Key, Default);
    return valueFound;
  }
  return converted;
}

}  // namespace zuv::settings
