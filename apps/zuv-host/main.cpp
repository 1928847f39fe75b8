// zuv-host: opens a DXF drawing, shows it, and calls the coordinate export
// add-in the way a CAD program's command would.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "AddinConnection.h"
#include "HostApplication.h"
#include "MainWindow.h"
#include "TestScript.h"
#include "ZUV_Version.h"

namespace {

void DefineOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Zeigt eine DXF-Zeichnung und ruft das Add-in ZUV_Vennrik17.Application auf\n"
      "(Koordinatenexport). Menü Koordinaten > Koordinaten exportieren... öffnet den\n"
      "Export-Dialog; die Befehlszeile unten sendet beliebige Befehlstexte."));
  parser.addPositionalArgument(QStringLiteral("DRAWING"),
                               QStringLiteral("Die DXF-Zeichnung, die geöffnet wird."),
                               QStringLiteral("[DRAWING]"));
  parser.addOption({QStringLiteral("command"),
                    QStringLiteral("Befehlstext, der an AppCommand gesendet wird, sobald die "
                                   "Zeichnung geladen ist (z. B. \"#START_DLG\")."),
                    QStringLiteral("TEXT")});
  parser.addOption({QStringLiteral("modal"), QStringLiteral("Den Befehl modal senden.")});
  parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                    QStringLiteral("Diese Hilfe zeigen.")});
  parser.addOption({{QStringLiteral("v"), QStringLiteral("version")},
                    QStringLiteral("Die Version zeigen.")});
}

QStringList Arguments(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

QString HelpText(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  text.replace(QStringLiteral("<executable_name>"), QStringLiteral("zuv-host"));
  return text;
}

bool HasDisplay(const QStringList& args) {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || args.contains(QStringLiteral("-platform"));
}

// --help, --version and bad options are answered before the application
// object (which needs a display) exists. Returns -1 to go on.
int AnswerWithoutDisplay(const QStringList& args) {
  QCommandLineParser parser;
  DefineOptions(parser);
  const bool parsed = parser.parse(args);
  if (parsed && parser.isSet(QStringLiteral("version"))) {
    std::printf("%s %s\n", zuv::version::ProductName, zuv::version::VersionText);
    return 0;
  }
  if (parsed && parser.isSet(QStringLiteral("help"))) {
    std::fputs(qUtf8Printable(HelpText(parser)), stdout);
    return 0;
  }
  if (HasDisplay(args)) return -1;  // Qt's own options are known only then
  if (!parsed) {
    std::fprintf(stderr, "zuv-host: %s\n", qUtf8Printable(parser.errorText()));
    return 2;
  }
  std::fprintf(stderr,
               "zuv-host: no display (DISPLAY and WAYLAND_DISPLAY are unset); "
               "zuv-export does the export without one.\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = AnswerWithoutDisplay(Arguments(argc, argv)); code >= 0) return code;

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zuv-host"));
  QApplication::setApplicationVersion(QString::fromLatin1(zuv::version::VersionText));

  QCommandLineParser parser;
  DefineOptions(parser);
  if (!parser.parse(QApplication::arguments())) {
    std::fprintf(stderr, "zuv-host: %s\n", qUtf8Printable(parser.errorText()));
    std::fprintf(stderr, "zuv-host --help shows the options.\n");
    return 2;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) {
    std::fprintf(stderr, "zuv-host: only one drawing can be opened.\n");
    return 2;
  }
  if (parser.isSet(QStringLiteral("modal")) && !parser.isSet(QStringLiteral("command"))) {
    std::fprintf(stderr, "zuv-host: --modal needs --command.\n");
    return 2;
  }

  // The script runner is read before anything shows, so that a bad script
  // ends the run at once.
  QStringList script;
  const QString scriptPath = qEnvironmentVariable("ZUV_HOST_TEST_SCRIPT");
  if (!scriptPath.isEmpty()) {
    QString error;
    if (!zuv::hostapp::TestScript::Read(scriptPath, script, error)) {
      std::fprintf(stderr, "zuv-host: %s\n", qUtf8Printable(error));
      return 2;
    }
  }

  auto application = std::make_shared<zuv::hostapp::HostApplication>();
  auto addin = std::make_unique<zuv::hostapp::AddinConnection>(
      application, zuv::hostapp::DefaultAddinLibrary());
  zuv::hostapp::MainWindow window(application, std::move(addin));
  window.show();

  if (!positional.isEmpty()) window.OpenDrawing(positional[0]);
  if (parser.isSet(QStringLiteral("command")))
    window.SendAfterLoad(parser.value(QStringLiteral("command")),
                         parser.isSet(QStringLiteral("modal")));

  std::unique_ptr<zuv::hostapp::TestScript> runner;
  if (!scriptPath.isEmpty()) {
    runner = std::make_unique<zuv::hostapp::TestScript>(&window, script);
    runner->Start();
    const int seconds = qEnvironmentVariableIntValue("ZUV_HOST_TEST_TIMEOUT");
    QTimer::singleShot((seconds > 0 ? seconds : 60) * 1000, [] {
      std::fputs("script: FAILED: the script did not end in time\n", stdout);
      std::fflush(stdout);
      ::_exit(3);
    });
  }

  const int code = QApplication::exec();
  return runner && runner->Failed() ? 1 : code;
}
