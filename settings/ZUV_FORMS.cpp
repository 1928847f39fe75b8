#include "settings/ZUV_FORMS.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "settings/ZUV_REGISTRY.h"
#include "support/TextCase.h"

namespace zuv::settings {
namespace {

// A whole number as the settings writer takes it: 16-bit when it fits.
SettingValue WholeNumber(int n) {
  if (n >= std::numeric_limits<std::int16_t>::min() && n <= std::numeric_limits<std::int16_t>::max())
    return SettingValue(static_cast<std::int16_t>(n));
  return SettingValue(static_cast<std::int32_t>(n));
}

// Runs one step; a failure is absorbed and reported as false.
template <typename Step>
bool Try(Step&& step) {
  try {
    step();
    return true;
  } catch (...) {
    return false;
  }
}

struct MarkedControl {
  std::string key;
  bool isList = false;
};

// The key and the kind of a marked control; nothing for an unmarked one or
// one whose tag or name cannot be read.
std::optional<MarkedControl> Examine(const std::string& formName, FormControl& control) {
  MarkedControl marked;
  bool isMarked = false;
  if (!Try([&] { isMarked = text::UpperCase(control.Tag()).find("REGSAVE") != std::string::npos; }) || !isMarked)
    return std::nullopt;
  std::string suffix;
  Try([&] {
    const int index = control.Index();
    suffix.append(1, '(').append(std::to_string(index)).append(1, ')');
  });
  std::string name;
  if (!Try([&] { name = control.Name(); })) return std::nullopt;
  marked.key = formName + "\\" + name + suffix;
  marked.isList = Try([&] { (void)control.ListIndex(); });
  return marked;
}

template <typename PerControl>
void ForEachMarked(Form& form, PerControl&& perControl) {
  std::string formName;
  std::vector<FormControl*> controls;
  if (!Try([&] { formName = form.FormName(); controls = form.Controls(); })) return;
  for (FormControl* control : controls) {
    if (control == nullptr) continue;
    Try([&] {
      if (auto marked = Examine(formName, *control)) perControl(*control, *marked);
    });
  }
}

void RestoreList(FormControl& control, const std::string& key) {
  if (control.ListCount() <= 0) return;
  const SettingValue stored = ZUV_GETSETTING(key, WholeNumber(control.ListIndex()));
  const double n = std::floor(stored.AsNumber());
  const int count = control.ListCount();
  control.SetListIndex(n >= 0 && n < count ? static_cast<int>(n) : 0);
}

void RestoreValue(FormControl& control, const std::string& key) {
  const SettingValue result = ZUV_GETSETTING(key, SettingValue(ControlRef{&control}));
  // Nothing stored anywhere: the result is the control itself, which keeps its value.
  if (result.IsControl() && std::get<ControlRef>(result.Value()).control == &control) return;
  control.SetMainValue(result);
}

}  // namespace

void ZUV_SAVECONTROLS(Form& form) {
  ForEachMarked(form, [](FormControl& control, const MarkedControl& marked) {
    if (marked.isList) ZUV_SAVESETTING(marked.key, WholeNumber(control.ListIndex()));
    else ZUV_SAVESETTING(marked.key, SettingValue(ControlRef{&control}));
  });
}

void ZUV_RESTORECONTROLS(Form& form) {
  ForEachMarked(form, [](FormControl& control, const MarkedControl& marked) {
    if (marked.isList) RestoreList(control, marked.key);
    else RestoreValue(control, marked.key);
  });
}

}  // namespace zuv::settings
