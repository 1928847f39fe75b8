// What the control-state routines see of a dialog and its controls. The
// dialog provides an adapter over its toolkit widgets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/SettingValue.h"

namespace zuv::settings {

class FormControl {
 public:
  virtual ~FormControl() = default;
  // The control's class name, such as "TextBox", "ComboBox", "OptionButton".
  virtual std::string ClassName() const = 0;
  virtual std::string Tag() const = 0;
  virtual std::string Name() const = 0;
  // Each of these throws (std::runtime_error) when the control has no such
  // property: Index for a single control, ListIndex/ListCount for a control
  // without a list, the main value for a control without one.
  virtual int Index() const = 0;
  virtual int ListIndex() const = 0;
  // Setting the list index chooses that entry as the user would, so the
  // control's click handling runs.
  virtual void SetListIndex(int index) = 0;
  virtual int ListCount() const = 0;
  // The main value: a text (text box, label caption) or a truth value
  // (option button).
  virtual SettingValue MainValue() const = 0;
  // Throws when the value cannot be converted to the control's kind.
  virtual void SetMainValue(const SettingValue& value) = 0;
};

class Form {
 public:
  virtual ~Form() = default;
  virtual std::string FormName() const = 0;
  // All controls in the dialog's control order, controls inside frames included.
  virtual std::vector<FormControl*> Controls() = 0;
};

}  // namespace zuv::settings
