/*
 * Presents the named child widgets of a window as form controls, reading and writing each through
 * the Qt class that qobject_cast finds for it. WidgetForm::Controls walks the widget tree and
 * wraps the widgets it collects in WidgetControl objects that the form owns. The wrappers hold
 * bare widget pointers, so they may be used only while the widgets live. An index, list or main
 * value that a widget lacks ends in NoProperty, which throws.
 */
#include "platform/toolkit/WidgetForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVariant>
#include <stdexcept>

namespace zuv::toolkit {

// qobject_cast also accepts derived classes, so a subclass of QLineEdit still reports "TextBox".
// Only a widget that matches none of the tests gives its Qt class name.
std::string WidgetControl::ClassName() const {
  if (qobject_cast<QLineEdit*>(widget_)) return "TextBox";
  if (qobject_cast<QComboBox*>(widget_)) return "ComboBox";
  if (qobject_cast<QListWidget*>(widget_)) return "ListBox";
  if (qobject_cast<QRadioButton*>(widget_)) return "OptionButton";
  if (qobject_cast<QCheckBox*>(widget_)) return "CheckBox";
  if (qobject_cast<QPushButton*>(widget_)) return "CommandButton";
  if (qobject_cast<QLabel*>(widget_)) return "Label";
  if (qobject_cast<QGroupBox*>(widget_)) return "Frame";
  if (qobject_cast<QStatusBar*>(widget_)) return "StatusBar";
  return widget_->metaObject()->className();
}

// Never returns, which lets the value-returning methods end with a call to it.
void WidgetControl::NoProperty(const char* property) const {
  throw std::runtime_error("Control '" + Name() + "' (" + ClassName() + ") has no property " +
                           property);
}

// A widget without the property yields an invalid QVariant and so an empty tag, not an error.
std::string WidgetControl::Tag() const {
  return widget_->property(kTagProperty).toString().toStdString();
}

std::string WidgetControl::Name() const { return widget_->objectName().toStdString(); }

int WidgetControl::Index() const {
  const QVariant index = widget_->property(kIndexProperty);
  bool ok = false;
  const int value = index.toInt(&ok);
  // Index 0 is a valid answer, so a missing or non-numeric property must throw instead of passing
  // as 0.
  if (!index.isValid() || !ok) NoProperty("Index");
  return value;
}

int WidgetControl::ListIndex() const {
  if (auto* combo = qobject_cast<QComboBox*>(widget_)) return combo->currentIndex();
  if (auto* list = qobject_cast<QListWidget*>(widget_)) return list->currentRow();
  NoProperty("ListIndex");
}

void WidgetControl::SetListIndex(int index) {
  // Asked first, so that a control without a list throws here, before the range check. With three
  // entries, -1 to 2 are accepted; -1 clears the selection.
  const int count = ListCount();
  if (index < -1 || index >= count)
    throw std::out_of_range("List index " + std::to_string(index) + " out of range for '" +
                            Name() + "'");
  if (auto* combo = qobject_cast<QComboBox*>(widget_)) {
    combo->setCurrentIndex(index);
  } else if (auto* list = qobject_cast<QListWidget*>(widget_)) {
    list->setCurrentRow(index);
  }
}

int WidgetControl::ListCount() const {
  if (auto* combo = qobject_cast<QComboBox*>(widget_)) return combo->count();
  if (auto* list = qobject_cast<QListWidget*>(widget_)) return list->count();
  NoProperty("ListCount");
}

settings::SettingValue WidgetControl::MainValue() const {
  if (auto* edit = qobject_cast<QLineEdit*>(widget_)) return edit->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(widget_)) return combo->currentText().toStdString();
  if (auto* option = qobject_cast<QRadioButton*>(widget_)) return option->isChecked();
  if (auto* label = qobject_cast<QLabel*>(widget_)) return label->text().toStdString();
  if (auto* frame = qobject_cast<QGroupBox*>(widget_)) return frame->title().toStdString();
  // Check boxes, list boxes and push buttons end here too: they have no main value.
  NoProperty("value");
}

void WidgetControl::SetMainValue(const settings::SettingValue& value) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget_)) {
    edit->setText(QString::fromStdString(value.AsText()));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget_)) {
    const QString text = QString::fromStdString(value.AsText());
    if (combo->isEditable()) {
      combo->setEditText(text);
    } else {
      const int index = combo->findText(text, Qt::MatchExactly);
      // An empty text that is no entry leaves index -1, which clears the selection; any other
      // unknown text is refused before the combo box changes.
      if (index < 0 && !text.isEmpty())
        throw std::invalid_argument("'" + value.AsText() + "' is no entry of '" + Name() + "'");
      combo->setCurrentIndex(index);
    }
  } else if (auto* option = qobject_cast<QRadioButton*>(widget_)) {
    // AsBoolean may throw for a text that is no truth value; the button then keeps its state.
    option->setChecked(value.AsBoolean());
  } else if (auto* label = qobject_cast<QLabel*>(widget_)) {
    label->setText(QString::fromStdString(value.AsText()));
  } else if (auto* frame = qobject_cast<QGroupBox*>(widget_)) {
    frame->setTitle(QString::fromStdString(value.AsText()));
  } else {
    NoProperty("value");
  }
}

namespace {
// The meta-object must be exactly QWidget's, so composite controls with their own meta-object are
// not entered and their inner widgets stay hidden.
bool IsContainer(const QWidget* widget) {
  return qobject_cast<const QGroupBox*>(widget) ||
         widget->metaObject() == &QWidget::staticMetaObject;
}

void Collect(QWidget* parent, std::vector<QWidget*>& out) {
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Child dialogs and other top-level windows are skipped with everything in them.
    if (!widget || widget->isWindow()) continue;
    const QString name = widget->objectName();
    // Qt gives some of its internal widgets names starting with "qt_"; these are not controls of
    // the form.
    const bool named = !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
    if (named) out.push_back(widget);
    // An unnamed container is not listed itself, but its children are still collected.
    if (IsContainer(widget)) Collect(widget, out);
  }
}
}  // namespace

std::vector<settings::FormControl*> WidgetForm::Controls() {
  std::vector<QWidget*> widgets;
  Collect(window_, widgets);
  // Destroys the wrappers of the previous call, so pointers from an earlier Controls() must not be
  // used after this.
  controls_.clear();
  std::vector<settings::FormControl*> result;
  for (QWidget* widget : widgets) {
    controls_.push_back(std::make_unique<WidgetControl>(widget));
    result.push_back(controls_.back().get());
  }
  return result;
}

}  // namespace zuv::toolkit
