// "Auswahl nach Filter...": the element type and the layer and block name
// patterns of an export, to preview which entities it would write.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;

namespace zuv::hostapp {

struct SelectionChoice {
  QString type;
  QString layer = QStringLiteral("*");
  QString block = QStringLiteral("*");
};

class SelectionDialog : public QDialog {
  Q_OBJECT

 public:
  SelectionDialog(const QStringList& layers, const QStringList& blocks,
                  const SelectionChoice& initial, QWidget* parent = nullptr);
  SelectionChoice Choice() const;

 private:
  void UpdateBlockRow();

  QComboBox* type_;
  QComboBox* layer_;
  QComboBox* block_;
  QLabel* blockLabel_;
};

}  // namespace zuv::hostapp
