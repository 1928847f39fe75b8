#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace zuv::hostapp {

bool Translations::Install(const QLocale& locale) {
  Remove();
  // The list of the locale's languages, so that de_AT finds "de".
  // Any other language gets the English texts' plural forms.
  const bool host = host_.load(locale, QStringLiteral("zuv-host"), QStringLiteral("_"),
                               QStringLiteral(":/i18n")) ||
                    host_.load(QStringLiteral(":/i18n/zuv-host_en.qm"));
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
