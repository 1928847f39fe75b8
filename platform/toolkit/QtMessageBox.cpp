#include "platform/toolkit/QtMessageBox.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "ZUV_Version.h"

namespace zuv::toolkit {

namespace {
constexpr const char* kTranslatorProperty = "zuvQtTranslationsInstalled";
}

void InstallQtTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->property(kTranslatorProperty).toBool()) return;
  app->setProperty(kTranslatorProperty, true);
  // A host that translates Qt's standard buttons already needs nothing more.
  if (QCoreApplication::translate("QPlatformTheme", "&Yes") != QLatin1String("&Yes")) return;
  auto* translator = new QTranslator(app);
  if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

exporting::MsgAnswer QtMessageBox::Show(std::string_view text, exporting::MsgButtons buttons,
                                        exporting::MsgIcon icon) {
  using exporting::MsgAnswer;
  InstallQtTranslations();
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QString::fromUtf8(version::ProductName));
  box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(icon == exporting::MsgIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon);
  if (buttons == exporting::MsgButtons::YesNoCancel) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (buttons == exporting::MsgButtons::Ok) return MsgAnswer::Ok;
  switch (clicked ? box.standardButton(clicked) : QMessageBox::Cancel) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
  }
}

}  // namespace zuv::toolkit
