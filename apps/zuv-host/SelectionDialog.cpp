/*
 * Builds a dialog that asks for an element type and two name patterns and hands them back as a
 * SelectionChoice. The constructor fills the widgets from an initial choice, UpdateBlockRow
 * follows the chosen type, and Choice reads the widgets' present state. The patterns are not
 * checked here, so the caller has to deal with one that has no meaning.
 */
#include "SelectionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "export/CoordinateFormat.h"
#include "export/EntitySelection.h"
#include "export/ExportRun.h"

namespace zuv::hostapp {

SelectionDialog::SelectionDialog(const QStringList& layers, const QStringList& blocks,
                                 const SelectionChoice& initial, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("HostSelectionDialog"));
  setWindowTitle(tr("Select by filter"));
  type_ = new QComboBox;
  type_->setObjectName(QStringLiteral("HostSelectionType"));
  // The export's own element type texts, as its dialog offers them.
  for (const std::string_view t : exporting::kEntityTypeTexts)
    type_->addItem(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
  // MatchFixedString compares the whole text without regard to case. When the initial type is not
  // in the list, findText gives -1 and the second entry is chosen.
  const int at = type_->findText(initial.type, Qt::MatchFixedString);
  type_->setCurrentIndex(at >= 0 ? at : 1);
  const auto filterBox = [](const char* name, const QStringList& names, const QString& text) {
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    // Text typed by the user stays in the edit line and is not added to the list of names.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItem(QStringLiteral("*"));
    box->addItems(names);
    // Comes after the items, because the first item added to an empty box becomes current and puts
    // its own text in the edit line.
    box->setEditText(text);
    box->setMinimumContentsLength(18);
    return box;
  };
  layer_ = filterBox("HostSelectionLayer", layers, initial.layer);
  block_ = filterBox("HostSelectionBlock", blocks, initial.block);

  auto* form = new QFormLayout;
  form->addRow(tr("&Element type:"), type_);
  form->addRow(tr("&Layer:"), layer_);
  // Made by hand, unlike the other rows' labels, so that UpdateBlockRow can reach it; the buddy
  // that makes its shortcut work must then be set explicitly.
  blockLabel_ = new QLabel(tr("&Block name:"));
  blockLabel_->setBuddy(block_);
  form->addRow(blockLabel_, block_);
  auto* hint = new QLabel(tr("Patterns as in the export dialog: * any text, ? one character, "
                             "# one digit, [abc] one of the list, [!abc] none of it."));
  hint->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&Select"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("HostSelectionOk"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Installing the layout on the dialog gives the widgets created above their parent, and with it
  // their owner.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(hint);
  layout->addWidget(buttons);
  // Connected only now because the slot uses block_ and blockLabel_, which have no value before
  // they are created above. The type set earlier therefore sent no call, and the direct call below
  // sets the first state.
  connect(type_, &QComboBox::currentIndexChanged, this, &SelectionDialog::UpdateBlockRow);
  UpdateBlockRow();
}

void SelectionDialog::UpdateBlockRow() {
  // The block name filter counts only for block references, as in the export.
  const bool blocks = exporting::ChosenClassName(type_->currentText().toStdString()) ==
                      exporting::kBlockReferenceClass;
  block_->setEnabled(blocks);
  blockLabel_->setEnabled(blocks);
}

// A disabled block box keeps its text, which is returned here for other types too.
SelectionChoice SelectionDialog::Choice() const {
  return {type_->currentText(), layer_->currentText(), block_->currentText()};
}

}  // namespace zuv::hostapp
