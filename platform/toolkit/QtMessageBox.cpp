/*
 * Shows a modal message box and turns the button that closed it into a MsgAnswer. Each call first
 * sees to Qt's translations, so that the standard buttons are created with their translated
 * labels, then chooses the owner window, fills the box and runs it. Whether the translations were
 * dealt with is noted on the application object, so every box of one application shares that note.
 */
#include "platform/toolkit/QtMessageBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "ZUV_Version.h"
#include "platform/toolkit/ModalOwner.h"

namespace zuv::toolkit {

namespace {
constexpr const char* kTranslatorProperty = "zuvQtTranslationsInstalled";
}

void InstallQtTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->property(kTranslatorProperty).toBool()) return;
  // Marked before the attempt, so a failed load is not repeated for each box.
  app->setProperty(kTranslatorProperty, true);
  // A host that translates Qt's standard buttons already needs nothing more.
  if (QCoreApplication::translate("QPlatformTheme", "&Yes") != QLatin1String("&Yes")) return;
  // installTranslator takes no ownership; the application as parent keeps the translator alive as
  // long as it is in use.
  auto* translator = new QTranslator(app);
  if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

ports::MsgAnswer QtMessageBox::Show(std::string_view text, ports::MsgButtons buttons,
                                        ports::MsgIcon icon) {
  using ports::MsgAnswer;
  InstallQtTranslations();
  QWidget* owner = owner_ ? owner_() : nullptr;
  // This may be null as well; the box then has no parent.
  if (!owner || !owner->isVisible()) owner = QApplication::activeWindow();
  // Declared before the box, so its destructor runs only after the box is destroyed.
  FocusReturn focusReturn(owner);
  QMessageBox box(owner);
  const QString title = QString::fromUtf8(version::ProductName);
  box.setWindowTitle(title);
  box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // Without this Qt guesses the format, and a text containing tags could be shown as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setIcon(icon == ports::MsgIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon);
  if (buttons == ports::MsgButtons::YesNoCancel) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  // The box sizes itself to its text; a row as wide as the caption needs
  // keeps a short text from cutting the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(WidthForTitle(title, box.font()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (buttons == ports::MsgButtons::Ok) return MsgAnswer::Ok;
  // With no clicked button the answer is Cancel.
  switch (clicked ? box.standardButton(clicked) : QMessageBox::Cancel) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
  }
}

}  // namespace zuv::toolkit
