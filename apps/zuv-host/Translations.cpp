#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace zuv::hostapp {

bool Translations::Install(const QLocale& locale) {
  Remove();
  // The list of the locale's languages, so that de_AT finds "de".
  const bool host = host_.load(locale, QStringLiteral("zuv-host"), QStringLiteral("_"),
                               QStringLiteral(":/i18n"));
  const bool qt = qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (host) QCoreApplication::installTranslator(&host_);
  if (qt) QCoreApplication::installTranslator(&qt_);
  installed_ = true;
  return host;
}

void Translations::Remove() {
  if (!installed_) return;
  QCoreApplication::removeTranslator(&host_);
  QCoreApplication::removeTranslator(&qt_);
  installed_ = false;
}

}  // namespace zuv::hostapp
