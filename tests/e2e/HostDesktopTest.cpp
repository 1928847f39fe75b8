// zuv-host as a desktop program under a window manager (openbox): the
// export entry brings the dialog back from every state, the dialog follows
// the drawing that File > Open loads, the first window fits the screen at
// scale factor 2, error boxes sit over the window, and the texts follow the
// locale.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "ProgramRun.h"

#include <cstdlib>

namespace {

using zuv::test::Outcome;
using zuv::test::Start;

// Runs zuv-host as a child process and judges it by its exit code and by what it prints. The
// HostDesktop fixture starts a window manager for each test, and its Host method writes a script
// of user actions to a file and passes the path through the environment. The scripts do the
// clicking and checking inside the program; the tests then search the output. The last test needs
// no display and covers the command line alone. Language picks the locale for each run.
QProcessEnvironment Language(QProcessEnvironment env, const QString& lang) {
  // These take precedence over LANG, so a value inherited from the caller's shell would defeat the
  // language chosen here.
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.remove(v);
  env.insert("LANG", lang);
  return env;
}

class HostDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
      GTEST_SKIP() << "no display and no xvfb-run";
    if (QStandardPaths::findExecutable("openbox").isEmpty()) GTEST_SKIP() << "openbox is missing";
    ASSERT_TRUE(dir_.isValid());
    env_ = QProcessEnvironment::systemEnvironment();
    // A fresh settings directory for each test: nothing stored by the user or by another test can
    // change what the dialog shows.
    env_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    env_.insert("ZUV_HOST_TEST_TIMEOUT", "80");
    // An inherited platform such as offscreen would keep the windows away from the window manager.
    env_.remove("QT_QPA_PLATFORM");
    env_ = Language(env_, "de_DE.UTF-8");
    wm_.setProcessEnvironment(env_);
    wm_.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(wm_.waitForStarted());
    QThread::msleep(600);  // until it manages the screen
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when openbox was never started.
    if (wm_.state() != QProcess::NotRunning) {
      wm_.terminate();
      if (!wm_.waitForFinished(5000)) wm_.kill();
      wm_.waitForFinished();
    }
  }
  // Takes env by value, so the script path stays out of the caller's copy. Each call overwrites
  // the same script file.
  Outcome Host(const QString& script, const QStringList& args, QProcessEnvironment env) {
    const QString path = dir_.filePath("script.txt");
    QFile f(path);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(script.toUtf8());
    f.close();
    env.insert("ZUV_HOST_TEST_SCRIPT", path);
    return Start(ZUV_HOST_PROGRAM, args, env);
  }
  QTemporaryDir dir_;
  QProcessEnvironment env_;
  QProcess wm_;
};

TEST_F(HostDesktop, TheExportEntryBringsTheDialogBackAndItFollowsTheDrawing) {
  // The dialog is left by close box, Escape and CANCEL in turn and must come back each time. Kreis
  // is chosen once and read back twice: after the close box, and after another drawing was opened.
  // arg fills both %1 with the same path.
  const Outcome r = Host(QStringLiteral(
      "wait-drawing 30\n"
      "fits HostMainWindow\n"
      "trigger ActionStartDialog\n"
      "wait F_MAIN\n"
      "choose COMB_EntityType Kreis\n"
      "close F_MAIN\n"                      // the close box: hidden
      "wait-gone F_MAIN\n"
      "key HostDrawingView Ctrl+E\n"
      "wait F_MAIN\n"
      "expect COMB_EntityType Kreis\n"
      "key F_MAIN Escape\n"                 // closed
      "wait-gone F_MAIN\n"
      "trigger ActionStartDialog\n"
      "wait F_MAIN\n"
      "click CMD_Close\n"                   // CANCEL
      "wait-gone F_MAIN\n"
      "trigger ActionStartDialog\n"
      "wait F_MAIN\n"
      "minimize F_MAIN\n"
      "sleep 300\n"
      "trigger ActionStartDialog\n"
      "sleep 300\n"
      "expect-state F_MAIN normal\n"
      "trigger ActionStartDialog\n"         // open: stays open
      "wait F_MAIN\n"
      "open %1\n"
      "wait-open %1\n"
      "wait F_MAIN\n"
      "expect COMB_EntityType Kreis\n"
      "expect-items COMB_EntityLayer \"*|0|Blöcke|Defpoints|Kreise|Leer|Linien|Punkte|Texte\"\n"
      "select Kreis *\n"
      "quit\n").arg(ZUV_ALL_TYPES_DRAWING),
      {ZUV_SAMPLE_DRAWING}, env_);
  ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_FALSE(r.out.contains("FAILED")) << r.out.toStdString();
  // The count and the layer list in the script depend on the all-types drawing, so they must
  // change along with it.
  EXPECT_TRUE(r.out.contains("script: selected 3")) << r.out.toStdString();
}

TEST_F(HostDesktop, TheFirstWindowFitsAtScaleFactorTwoAndErrorsShowOverIt) {
  const QString bad = dir_.filePath("kaputt.dxf");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("  0\nSECTION\n  2\nENTITIES\n  0\nCIRCLE\n 10\nkeine Zahl\n");
  f.close();
  // A copy, so the scale factor applies to the German run only; the English run below starts from
  // env_ again.
  QProcessEnvironment env = env_;
  env.insert("QT_SCALE_FACTOR", "2");
  const Outcome german = Host(QStringLiteral(
      "wait HostErrorBox 30\n"
      "sleep 300\n"
      "fits HostMainWindow\n"
      "inside HostErrorBox HostMainWindow\n"
      "message OK \"Zeile 8: Gruppencode 10 braucht eine endliche Zahl\"\n"
      "quit\n"),
      {bad}, env);
  ASSERT_EQ(german.exitCode, 0) << german.out.toStdString() << german.err.toStdString();
  EXPECT_FALSE(german.out.contains("FAILED")) << german.out.toStdString();
  EXPECT_TRUE(german.out.contains("Die Zeichnung kann nicht gelesen werden.")) << german.out.toStdString();

  const Outcome english = Host(QStringLiteral(
      "wait HostErrorBox 30\n"
      "message OK \"line 8: group code 10 needs a finite number\"\n"
      "quit\n"),
      {bad}, Language(env_, "C.UTF-8"));
  ASSERT_EQ(english.exitCode, 0) << english.out.toStdString() << english.err.toStdString();
  EXPECT_TRUE(english.out.contains("The drawing cannot be read.")) << english.out.toStdString();
}

TEST(HostLanguage, TheCommandLineSpeaksTheLocalesLanguage) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without any display or platform override, --help must still answer, and the start without
  // arguments further down must fail.
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
  const Outcome de = Start(ZUV_HOST_PROGRAM, {"--help"}, Language(env, "de_DE.UTF-8"));
  EXPECT_TRUE(de.out.contains("Diese Hilfe zeigen.")) << de.out.toStdString();
  const Outcome en = Start(ZUV_HOST_PROGRAM, {"--help"}, Language(env, "C.UTF-8"));
  EXPECT_TRUE(en.out.contains("Show this help.")) << en.out.toStdString();
  // An Austrian locale checks that German is not tied to de_DE.
  const Outcome headless = Start(ZUV_HOST_PROGRAM, {}, Language(env, "de_AT.UTF-8"));
  EXPECT_EQ(headless.exitCode, 1);
  EXPECT_TRUE(headless.err.contains("keine Anzeige")) << headless.err.toStdString();
}

}  // namespace
