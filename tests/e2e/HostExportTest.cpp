// The whole job as a user does it: zuv-host opens the sample drawing with
// the export dialog, the dialog is driven by real key and mouse events
// (zuv-host's scripted input), and the written file must equal what the
// batch command writes for the same choices. Closing the dialog stores the
// choices and its position; the next start brings them back.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ProgramRun.h"

#include <cstdlib>

namespace {

using zuv::test::Outcome;
using zuv::test::Start;

QStringList Lines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

class HostEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
      GTEST_SKIP() << "no display and no xvfb-run";
    ASSERT_TRUE(dir_.isValid());
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    env_.insert("ZUV_HOST_TEST_TIMEOUT", "80");
    env_.remove("QT_QPA_PLATFORM");
  }

  // Runs zuv-host on the sample drawing with "#START_DLG" and the script.
  Outcome Host(const QString& name, const QString& script) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script.toUtf8());
    f.close();
    QProcessEnvironment env = env_;
    env.insert("ZUV_HOST_TEST_SCRIPT", path);
    return Start(ZUV_HOST_PROGRAM, {ZUV_SAMPLE_DRAWING, "--command", "#START_DLG"}, env);
  }

  QTemporaryDir dir_;
  QProcessEnvironment env_;
};

TEST_F(HostEndToEnd, ExportsWhatTheBatchCommandWritesAndRestoresTheChoices) {
  const QString output = dir_.filePath("Ausgabe/schächte.txt");
  ASSERT_TRUE(QDir().mkpath(dir_.filePath("Ausgabe")));
  const QString layer = QStringLiteral("Schä*");
  // A registry entry left behind by a build that is gone: the host registers
  // the library next to it instead.
  ASSERT_TRUE(QDir().mkpath(dir_.filePath("config")));
  const QString registry = dir_.filePath("config/zuv-components.ini");
  const QString clsid = QStringLiteral("B68192BA-A0AF-4E2E-9344-F172A6FD0C59");
  {
    QSettings stale(registry, QSettings::IniFormat);
    stale.setValue("ProgID/ZUV_Vennrik17.Application/CLSID", "{" + clsid + "}");
    stale.setValue("CLSID/" + clsid + "/InprocServer32", dir_.filePath("weg/libZUV_Vennrik17.so"));
  }

  const Outcome first = Host("erster-lauf.txt", QStringLiteral(
      "wait F_MAIN 30\n"
      "choose COMB_EntityType Kreis\n"
      "type COMB_EntityLayer \"%1\"\n"
      "type TXT_FileName \"%2\"\n"
      "move F_MAIN 137 91\n"
      "click CMD_Start\n"
      "message OK geschrieben\n"
      "key F_MAIN Escape\n"
      "wait-gone F_MAIN\n"
      "quit\n").arg(layer, output));
  ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
  EXPECT_FALSE(first.out.contains("FAILED")) << first.out.toStdString();

  EXPECT_EQ(QSettings(registry, QSettings::IniFormat)
                .value("CLSID/" + clsid + "/InprocServer32")
                .toString()
                .toStdString(),
            QFileInfo(ZUV_ADDIN_LIBRARY).canonicalFilePath().toStdString());

  const QString reference = dir_.filePath("referenz.txt");
  const Outcome batch = Start(ZUV_EXPORT_PROGRAM, {ZUV_SAMPLE_DRAWING, "--type", "Kreis", "--layer",
                                               layer, "--output", reference},
                          env_);
  ASSERT_EQ(batch.exitCode, 0) << batch.err.toStdString();

  const QStringList written = Lines(output), expected = Lines(reference);
  ASSERT_FALSE(expected.isEmpty());
  ASSERT_EQ(written.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(written[i].size(), 62) << "line " << i + 1;
    EXPECT_EQ(written[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
  }
  // The count message named the number of lines.
  EXPECT_TRUE(first.out.contains(QStringLiteral("%1 Entities geschrieben").arg(expected.size())))
      << first.out.toStdString();

  // Escape saved the choices and the position (in twips, 15 per pixel).
  QSettings store(dir_.filePath("config/ZUV_VENNRIK.ini"), QSettings::IniFormat);
  store.beginGroup("1");
  // (QSettings reads the file's F_MAIN\KEY as F_MAIN/KEY.)
  auto value = [&](const char* key) { return store.value(key).toString().toStdString(); };
  EXPECT_EQ(value("LayerName"), layer.toStdString());
  EXPECT_EQ(value("F_MAIN/COMB_EntityType"), "1");  // Kreis
  EXPECT_EQ(value("F_MAIN/TXT_FileName"), output.toStdString());
  EXPECT_EQ(value("Form_X"), "2055");
  EXPECT_EQ(value("Form_Y"), "1365");
  store.endGroup();

  // The next start shows the same choices at the same place. Then the same
  // dialog once more as a modal call, which returns when it is closed.
  const Outcome second = Host("zweiter-lauf.txt", QStringLiteral(
      "wait F_MAIN 30\n"
      "expect COMB_EntityType Kreis\n"
      "expect COMB_EntityLayer \"%1\"\n"
      "expect TXT_FileName \"%2\"\n"
      "pos F_MAIN\n"
      "key F_MAIN Escape\n"
      "wait-gone F_MAIN\n"
      "send #UNLOAD_DLL\n"
      "send #START_DLG modal\n"
      "wait F_MAIN\n"
      "key F_MAIN Escape\n"
      "wait-gone F_MAIN\n"
      "quit\n").arg(layer, output));
  ASSERT_EQ(second.exitCode, 0) << second.out.toStdString() << second.err.toStdString();
  EXPECT_FALSE(second.out.contains("FAILED")) << second.out.toStdString();
  EXPECT_TRUE(second.out.contains("script: pos F_MAIN 137 91")) << second.out.toStdString();
  // Both the modeless #UNLOAD_DLL and the modal call answered 0.
  EXPECT_EQ(second.out.count("script: result 0"), 2) << second.out.toStdString();
}

TEST(HostCommandLine, AnswersVersionHelpAndBadOptionsWithoutADisplay) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  env.insert("LC_ALL", "C.UTF-8");  // zuv-host's own messages follow the locale
  const Outcome version = Start(ZUV_HOST_PROGRAM, {"--version"}, env);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "ZUV_Vennrik 1.1.1\n");
  const Outcome help = Start(ZUV_HOST_PROGRAM, {"--help"}, env);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("--command <TEXT>")) << help.out.toStdString();
  const Outcome bad = Start(ZUV_HOST_PROGRAM, {"--unbekannt"}, env);
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(bad.err.contains("unbekannt")) << bad.err.toStdString();
  const Outcome headless = Start(ZUV_HOST_PROGRAM, {ZUV_SAMPLE_DRAWING}, env);
  EXPECT_EQ(headless.exitCode, 1);
  EXPECT_TRUE(headless.err.contains("no display")) << headless.err.toStdString();
}

}  // namespace
