// The export dialog under a real window manager (openbox in the test's own
// virtual display), driven by real X input (xdotool): it stays above the
// host and goes with it, takes the focus back after a message box, lets
// Escape close an open list first, and types nothing for Alt+S.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

QString Tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10'000)) {
    p.kill();
    p.waitForFinished();
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15'000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(100);
  }
  return true;
}

using WindowId = qulonglong;

std::vector<WindowId> Ids(const QString& text) {
  std::vector<WindowId> ids;
  static const QRegularExpression number(QStringLiteral("0x[0-9a-fA-F]+|\\b[0-9]+\\b"));
  for (auto it = number.globalMatch(text); it.hasNext();) ids.push_back(it.next().captured().toULongLong(nullptr, 0));
  return ids;
}

class DialogDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (const char* tool : {"openbox", "xdotool", "xprop"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(dir_.isValid());
    wm_.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(wm_.waitForStarted());
    ASSERT_TRUE(WaitFor([] {
      return Tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
    })) << "openbox did not start";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    env.insert("LANG", "de_DE.UTF-8");
    env.remove("QT_QPA_PLATFORM");
    host_.setProcessEnvironment(env);
    host_.setWorkingDirectory(dir_.path());
    host_.start(ZUV_HOST_PROGRAM, {ZUV_SAMPLE_DRAWING, "--command", "#START_DLG"});
    ASSERT_TRUE(host_.waitForStarted());
    ASSERT_TRUE(WaitFor([this] { return Shown().size() == 1; })) << "no export dialog";
    dialog_ = Shown().front();
    const std::vector<WindowId> owner = Ids(Property(dialog_, "WM_TRANSIENT_FOR"));
    ASSERT_EQ(owner.size(), 1u) << "the dialog is transient for no window";
    main_ = owner.front();
    ASSERT_TRUE(Property(main_, "WM_NAME").contains("zuv-host"));
    // The dialog's activation after its show has run.
    ASSERT_TRUE(WaitFor([this] { return Active() == dialog_; })) << "the dialog is not active";
    QThread::msleep(300);
  }

  void TearDown() override {
    if (host_.state() != QProcess::NotRunning) {
      host_.terminate();
      if (!host_.waitForFinished(5000)) host_.kill();
      host_.waitForFinished();
    }
    if (wm_.state() != QProcess::NotRunning) {
      wm_.terminate();
      wm_.waitForFinished(5000);
    }
  }

  // Mapped windows titled "ZUV_Vennrik": the dialog and its message boxes.
  static std::vector<WindowId> Shown() {
    return Ids(Tool("xdotool", {"search", "--onlyvisible", "--name", "^ZUV_Vennrik$"}));
  }
  static QString Property(WindowId id, const char* name) {
    // "NAME(TYPE) = value" or "NAME(TYPE): window id # 0x..."
    const QString line = Tool("xprop", {"-id", QString::number(id), name});
    return line.contains('#') ? line.section('#', -1) : line.section('=', 1);
  }
  static WindowId Active() {
    const std::vector<WindowId> ids = Ids(Tool("xprop", {"-root", "_NET_ACTIVE_WINDOW"}).section('#', -1));
    return ids.empty() ? 0 : ids.front();
  }
  static std::vector<WindowId> Stacking() {
    return Ids(Tool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).section('#', -1));
  }
  // A client window's area on the screen.
  static QRect Geometry(WindowId id) {
    const QStringList lines =
        Tool("xdotool", {"getwindowgeometry", "--shell", QString::number(id)}).split('\n');
    const auto value = [&lines](const char* key) {
      for (const QString& line : lines)
        if (line.startsWith(QLatin1String(key) + '=')) return line.section('=', 1).toInt();
      return 0;
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
  }
  static void Click(WindowId window, int x, int y) {
    Tool("xdotool", {"mousemove", "--window", QString::number(window), QString::number(x),
                    QString::number(y), "click", "1"});
  }
  static void Keys(const QStringList& keys) { Tool("xdotool", QStringList{"key", "--delay", "50"} + keys); }

  QTemporaryDir dir_;
  QProcess wm_, host_;
  WindowId dialog_ = 0, main_ = 0;
};

TEST_F(DialogDesktop, StaysAboveTheHostTakesTheFocusBackAndClosesAnOpenListFirst) {
  // A click into the drawing activates the host; the dialog stays above it.
  Click(main_, 700, 450);
  ASSERT_TRUE(WaitFor([this] { return Active() == main_; }));
  QThread::msleep(300);
  {
    const std::vector<WindowId> stack = Stacking();
    const auto at = [&stack](WindowId id) { return std::find(stack.begin(), stack.end(), id) - stack.begin(); };
    EXPECT_GT(at(dialog_), at(main_)) << "the host covers the dialog";
  }

  // Minimised with the host, back with it.
  Tool("xdotool", {"windowminimize", QString::number(main_)});
  EXPECT_TRUE(WaitFor([] { return Shown().empty(); })) << "the dialog stays alone on the screen";
  Tool("xdotool", {"windowactivate", QString::number(main_)});
  EXPECT_TRUE(WaitFor([this] { return Shown() == std::vector<WindowId>{dialog_}; }));

  // START without a file name: the message box is owned by the dialog, and
  // when it is answered the dialog is active again with the focus on START,
  // so Tab, Tab reaches the file field.
  Tool("xdotool", {"windowactivate", "--sync", QString::number(dialog_)});
  Click(dialog_, 400, 241);
  ASSERT_TRUE(WaitFor([] { return Shown().size() == 2; })) << "no message box";
  std::vector<WindowId> shown = Shown();
  const WindowId box = shown[0] == dialog_ ? shown[1] : shown[0];
  EXPECT_EQ(Ids(Property(box, "WM_TRANSIENT_FOR")), std::vector<WindowId>{dialog_});
  {
    const QRect boxArea = Geometry(box), dialogArea = Geometry(dialog_);
    EXPECT_TRUE(dialogArea.contains(boxArea.center()))
        << "the message box is not over the dialog: " << boxArea.x() << "," << boxArea.y();
    EXPECT_LE(std::abs(boxArea.center().x() - dialogArea.center().x()), 4);
  }
  ASSERT_TRUE(WaitFor([box] { return Active() == box; }));
  Keys({"Return"});
  ASSERT_TRUE(WaitFor([] { return Shown().size() == 1; }));
  EXPECT_TRUE(WaitFor([this] { return Active() == dialog_; })) << "the focus went elsewhere";
  Keys({"Tab", "Tab"});
  Tool("xdotool", {"type", "--delay", "30", "punkte.txt"});
  // Alt+S (a user trying START) types no letter into the path.
  Keys({"alt+s", "ctrl+s"});

  // Escape in an open list (the element type list, the layer filter's list
  // opened by its arrow) closes the list, not the dialog.
  for (auto [x, y] : {std::pair{260, 60}, std::pair{431, 102}}) {
    Click(dialog_, x, y);
    QThread::msleep(500);
    Keys({"Escape"});
    QThread::msleep(500);
    EXPECT_EQ(Shown(), std::vector<WindowId>{dialog_})
        << "Escape in the list at " << x << "," << y << " closed the dialog";
    if (Shown().empty()) return;
  }
  // Escape on the dialog unloads it and stores the file field.
  Keys({"Escape"});
  ASSERT_TRUE(WaitFor([] { return Shown().empty(); }));
  QSettings store(dir_.filePath("config/ZUV_VENNRIK.ini"), QSettings::IniFormat);
  EXPECT_EQ(store.value("1/F_MAIN/TXT_FileName").toString().toStdString(), "punkte.txt");
}

}  // namespace
