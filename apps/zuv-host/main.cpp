// zuv-host: opens a DXF drawing, shows it, and calls the coordinate export
// add-in the way a CAD program's command would.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "AddinConnection.h"
#include "DrawingLoader.h"
#include "HostApplication.h"
#include "MainWindow.h"
#include "TestScript.h"
#include "Translations.h"
#include "ZUV_Version.h"

namespace {

// The command line's texts (context "CommandLine").
class CommandLine {
  // Gives the class a static tr() without making it a QObject, so the free functions below can
  // translate. The class name is the lookup context: renaming the class would cut these texts off
  // from their translations.
  Q_DECLARE_TR_FUNCTIONS(CommandLine)
};

// Fills both parsers, the one in AnswerWithoutDisplay and the one in main, so the two accept the
// same options. The descriptions are translated as this runs, so the translations have to be
// installed before the call.
void DefineOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      CommandLine::tr("Shows a DXF drawing and calls the add-in ZUV_Vennrik17.Application\n"
         "(coordinate export). Coordinates > Export coordinates... (Ctrl+E) opens the\n"
         "export dialog; the command line at the bottom sends any command text."));
  parser.addPositionalArgument(QStringLiteral("DRAWING"), CommandLine::tr("The DXF drawing to open."),
                               QStringLiteral("[DRAWING]"));
  parser.addOption({QStringLiteral("command"),
                    CommandLine::tr("Command text sent to AppCommand once the drawing has loaded "
                       "(e.g. \"#START_DLG\")."),
                    QStringLiteral("TEXT")});
  parser.addOption({QStringLiteral("modal"), CommandLine::tr("Send the command modal.")});
  parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, CommandLine::tr("Show this help.")});
  parser.addOption({{QStringLiteral("v"), QStringLiteral("version")}, CommandLine::tr("Show the version.")});
}

// Reads argv directly because it runs before any application object exists. The program name stays
// in front, since QCommandLineParser::parse skips the first entry.
QStringList Arguments(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

// Puts the program's name where Qt's help text carries its placeholder; a text without the
// placeholder comes back unchanged.
QString HelpText(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  text.replace(QStringLiteral("<executable_name>"), QStringLiteral("zuv-host"));
  return text;
}

// Looks at whether a platform is named, not whether it can be opened. QT_QPA_PLATFORM and
// -platform count as well, since a platform such as offscreen needs neither display variable.
bool HasDisplay(const QStringList& args) {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || args.contains(QStringLiteral("-platform"));
}

// --help, --version and bad options are answered before the application
// object (which needs a display) exists. Returns -1 to go on.
int AnswerWithoutDisplay(int argc, char** argv, const QStringList& args) {
  // An application object without a display, for the translations.
  QCoreApplication core(argc, argv);
  zuv::hostapp::Translations translations;
  translations.Install(QLocale::system());
  QCommandLineParser parser;
  DefineOptions(parser);
  // parse() reports a bad option by its result, where process() would end the program. Version and
  // help are answered only after a clean parse, so an unknown option beside --version is not
  // hidden.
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
    std::fprintf(stderr, "%s\n", qUtf8Printable(CommandLine::tr("zuv-host --help shows the options.")));
    return 2;
  }
  std::fprintf(stderr, "zuv-host: %s\n",
               qUtf8Printable(CommandLine::tr("no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                                 "zuv-export does the export without one.")));
  // Code 1 is for a valid command line that has no display to run on, 2 for a command line that is
  // wrong.
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The QCoreApplication in the call is gone once it returns, which is needed because QApplication
  // must be the only application object. Any code from 0 up ends the run here.
  if (int code = AnswerWithoutDisplay(argc, argv, Arguments(argc, argv)); code >= 0) return code;

  zuv::hostapp::KeepMemoryLean();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zuv-host"));
  QApplication::setApplicationVersion(QString::fromLatin1(zuv::version::VersionText));
  QApplication::setDesktopFileName(QStringLiteral("zuv-host"));
  // The translations installed in AnswerWithoutDisplay ended with that function, so they are
  // installed again before DefineOptions and the window fetch their texts.
  zuv::hostapp::Translations translations;
  translations.Install(QLocale::system());

  QCommandLineParser parser;
  DefineOptions(parser);
  // QApplication has already taken Qt's own options, such as -platform, out of this list, so what
  // still fails to parse here is an error.
  if (!parser.parse(QApplication::arguments())) {
    std::fprintf(stderr, "zuv-host: %s\n", qUtf8Printable(parser.errorText()));
    std::fprintf(stderr, "%s\n", qUtf8Printable(CommandLine::tr("zuv-host --help shows the options.")));
    return 2;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) {
    std::fprintf(stderr, "zuv-host: %s\n", qUtf8Printable(CommandLine::tr("only one drawing can be opened.")));
    return 2;
  }
  if (parser.isSet(QStringLiteral("modal")) && !parser.isSet(QStringLiteral("command"))) {
    std::fprintf(stderr, "zuv-host: %s\n", qUtf8Printable(CommandLine::tr("--modal needs --command.")));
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

  // The connection and the window share this one object; the connection itself passes into the
  // window's ownership.
  auto application = std::make_shared<zuv::hostapp::HostApplication>();
  auto addin = std::make_unique<zuv::hostapp::AddinConnection>(
      application, zuv::hostapp::DefaultAddinLibrary());
  zuv::hostapp::MainWindow window(application, std::move(addin));
  window.show();

  if (!positional.isEmpty()) window.OpenDrawing(positional[0]);
  if (parser.isSet(QStringLiteral("command")))
    window.SendAfterLoad(parser.value(QStringLiteral("command")),
                         parser.isSet(QStringLiteral("modal")));

  // Declared after the window, so it is destroyed before the window it points to. It stays null
  // without a script, which the return statement relies on.
  std::unique_ptr<zuv::hostapp::TestScript> runner;
  if (!scriptPath.isEmpty()) {
    runner = std::make_unique<zuv::hostapp::TestScript>(&window, script);
    runner->Start();
    // An unset or non-numeric variable reads as 0 and gives the 60 second limit; a value of 5
    // gives 5000 ms.
    const int seconds = qEnvironmentVariableIntValue("ZUV_HOST_TEST_TIMEOUT");
    // _exit skips destructors and the flushing of stdio, hence the fflush before it. Code 3 tells
    // a timeout from a failed script (1) and an unreadable one (2).
    QTimer::singleShot((seconds > 0 ? seconds : 60) * 1000, [] {
      std::fputs("script: FAILED: the script did not end in time\n", stdout);
      std::fflush(stdout);
      ::_exit(3);
    });
  }

  const int code = QApplication::exec();
  // A failed script gives 1 whatever the event loop returned; otherwise the loop's own code is
  // passed on.
  return runner && runner->Failed() ? 1 : code;
}
