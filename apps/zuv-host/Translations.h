// The host's texts in the user's language: its own translation (German,
// compiled from translations/zuv-host_de.ts into the program) and Qt's own
// for the standard buttons and dialogs. English is the texts' source
// language; the add-in's dialog keeps its own German texts.
#pragma once

#include <QLocale>
#include <QTranslator>

namespace zuv::hostapp {

class Translations {
 public:
  Translations() = default;
  ~Translations() { Remove(); }
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;

  // Installs the translations for locale into the running application
  // (replacing earlier ones); true when the host's own was found (for
  // languages other than German, the English plural forms).
  bool Install(const QLocale& locale);
  void Remove();

 private:
  QTranslator host_;
  QTranslator qt_;
  bool installed_ = false;
};

}  // namespace zuv::hostapp
