// The control-state routines' view of a Qt Widgets dialog. A control is a
// child widget with an object name (its `name`); its `Tag` and, for a member
// of a control array, its `Index` are dynamic properties "Tag" and "Index".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/FormControls.h"

class QWidget;

namespace zuv::toolkit {

inline constexpr const char* kTagProperty = "Tag";
inline constexpr const char* kIndexProperty = "Index";

// One widget as a form control. Class names: "TextBox" (QLineEdit),
// "ComboBox", "ListBox" (QListWidget), "OptionButton" (QRadioButton),
// "CheckBox", "CommandButton", "Label", "Frame" (QGroupBox), "StatusBar";
// other widgets report their Qt class name.
class WidgetControl final : public settings::FormControl {
 public:
  explicit WidgetControl(QWidget* widget) : widget_(widget) {}
  std::string ClassName() const override;
  std::string Tag() const override;
  std::string Name() const override;
  int Index() const override;
  int ListIndex() const override;
  void SetListIndex(int index) override;
  int ListCount() const override;
  settings::SettingValue MainValue() const override;
  void SetMainValue(const settings::SettingValue& value) override;
  QWidget* Widget() const { return widget_; }

 private:
  [[noreturn]] void NoProperty(const char* property) const;
  QWidget* widget_;
};

// The named child widgets of a window in child order, depth first; frames
// (QGroupBox) and plain container widgets are entered, other controls'
// inner widgets are not.
class WidgetForm final : public settings::Form {
 public:
  WidgetForm(QWidget* window, std::string formName)
      : window_(window), formName_(std::move(formName)) {}
  std::string FormName() const override { return formName_; }
  std::vector<settings::FormControl*> Controls() override;

 private:
  QWidget* window_;
  std::string formName_;
  std::vector<std::unique_ptr<WidgetControl>> controls_;
};

}  // namespace zuv::toolkit
