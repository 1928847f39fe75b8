/*
 * Plays a parsed script against the host's windows, one step at a time, from timer ticks in the
 * application's event loop. The constructor turns lines into steps, Start arms the first tick, and
 * each Tick hands the step at next_ to Run, which answers Done, Wait or Fail. Wait puts the same
 * step back for the next tick until its time is up. A step whose call sits in a modal loop does
 * not block the script: ticks nested in that loop run the following steps, with running_ counting
 * the calls still open. Once finished_ is set, no further step starts.
 */
#include "TestScript.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>

#include "DrawingView.h"
#include "MainWindow.h"

namespace zuv::hostapp {
namespace {
// Also the polling period: a step that waits is tried again at this interval.
constexpr int kTickMs = 40;
constexpr double kDefaultWaitSeconds = 15.0;

// The visible widget of that objectName, searching every top-level window.
QWidget* FindVisible(const QString& name) {
  // The first match wins, in whatever order Qt lists the windows. Children of a hidden window are
  // not searched.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (top->objectName() == name) return top;
    // The search covers all depths, and a hidden namesake is passed over in favour of a visible
    // one.
    for (QWidget* w : top->findChildren<QWidget*>(name))
      if (w->isVisible()) return w;
  }
  return nullptr;
}

QMessageBox* OpenMessageBox() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) return box;
  return nullptr;
}

// The check box has to be asked before QAbstractButton, its base class, or its label would be
// returned instead of its state. Other widgets, such as a QLabel, answer through their "text"
// property; without one the result is empty.
QString TextOf(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QCheckBox*>(w)) return b->isChecked() ? "checked" : "unchecked";
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return w->property("text").toString();
}

// Drops the mnemonic marks, so that a script can write OK for a button labelled "&OK".
QString Plain(QString s) { return s.remove(QLatin1Char('&')); }

// Types text key by key; QTest::keyClicks knows only ASCII, so other
// characters go as key events with their text (as a keyboard layout with
// that key sends them).
void TypeText(QWidget* target, const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClick(target, ch.toLatin1());
    } else {
      // For Latin-1 letters Qt's key codes are the capital's code point: ä (U+00E4) is sent as
      // 0xC4, Qt::Key_Adiaeresis, while the event's text stays ä.
      const auto key = static_cast<Qt::Key>(ch.toUpper().unicode());
      QTest::sendKeyEvent(QTest::Click, target, key, QString(ch), Qt::NoModifier);
    }
  }
}
}  // namespace

TestScript::TestScript(MainWindow* window, QStringList lines, QObject* parent)
    : QObject(parent), window_(window) {
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1String("//"))) continue;
    // The number is the line's place in the file, counted from 1 with skipped lines included, so
    // that Fail can point at it. Double quotes group words: choose layer "Wall 1" gives three.
    steps_.push_back({i + 1, QProcess::splitCommand(line)});
  }
}

bool TestScript::Read(const QString& path, QStringList& lines, QString& error) {
  QFile f(path);
  // Text mode turns CR LF into LF, so the split below serves both kinds of line end. On failure
  // lines stays untouched.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    error = QStringLiteral("cannot read test script %1: %2").arg(path, f.errorString());
    return false;
  }
  lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  return true;
}

// Returns at once; the steps run later, from the event loop. Call it once, as each call would
// start a chain of ticks of its own.
void TestScript::Start() {
  Print(QStringLiteral("start, %1 steps").arg(steps_.size()));
  QTimer::singleShot(kTickMs, this, &TestScript::Tick);
}

void TestScript::Print(const QString& text) {
  std::fputs(("script: " + text + "\n").toUtf8().constData(), stdout);
  // Standard output is buffered when it goes to a pipe; flushing lets a reader follow along and
  // keeps the lines printed before a crash.
  std::fflush(stdout);
}

void TestScript::Fail(const Step& step, const QString& why) {
  // Both flags are set before anything is closed, so a tick that fires meanwhile starts no further
  // step.
  failed_ = true;
  finished_ = true;
  // The step's words and the reason go in with a single arg() call, so a "%3" within the script's
  // own text is not taken for a placeholder.
  Print(QStringLiteral("FAILED line %1 (%2): %3").arg(step.line).arg(step.words.join(' '), why));
  // Close whatever is open so that the host can end.
  for (int i = 0; i < 5; ++i) {
    // Closing one modal window can uncover or open another. The limit of five ends the loop when a
    // window refuses to close.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    modal->close();
  }
  // Queued, so that Fail can return to its step first. The lambda holds the window's pointer, not
  // the script, and Qt drops the call if the window is destroyed before.
  QTimer::singleShot(0, window_, [w = window_] { w->close(); });
}

// Example of nesting: a click opens a message box and its Run does not return, so running_ stays
// 1. The timer armed beforehand fires in the box's own loop, and that tick runs the "message" step
// with running_ at 2. Its click closes the box, both calls return and running_ is 0 again.
void TestScript::Tick() {
  // Returning before a new timer is armed is what ends the chain of ticks.
  if (finished_) return;
  // A new timer for every tick: Qt does not fire a timer again while its
  // handler runs, and a step may sit in a modal loop for a while.
  QTimer::singleShot(kTickMs, this, &TestScript::Tick);
  // While a step is inside its call, the next one runs only when that call
  // waits in a modal loop (a message box or a modal dialog).
  if (running_ > 0 && !QApplication::activeModalWidget()) return;
  if (next_ >= steps_.size()) {
    // With the last step still inside its call, the ticks go on until it returns; only then is the
    // script at its end. The end alone does not close the main window, "quit" does.
    if (running_ == 0) {
      finished_ = true;
      Print(QStringLiteral("end"));
    }
    return;
  }
  const Step step = steps_[next_];
  ++running_;
  ++next_;  // steps that run from a nested loop see the next one
  const Result r = Run(step);
  --running_;
  // The step itself or one nested in it may have ended the script; next_ and the waiting time no
  // longer matter then.
  if (finished_) return;
  if (r != Result::Wait) {
    waitSince_ = -1;
    return;
  }
  // Run answers Wait before it prints or sends input, so trying the same step again repeats no
  // effect.
  --next_;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // The time counts from the step's first unsuccessful try; -1 means that no step is waiting.
  if (waitSince_ < 0) waitSince_ = now;
  double seconds = kDefaultWaitSeconds;
  // "wait dlg 30" allows 30 seconds. Text that is no number gives 0, and the step then fails on a
  // following tick.
  if ((step.words[0] == "wait" || step.words[0] == "wait-gone") && step.words.size() > 2)
    seconds = step.words[2].toDouble();
  if (now - waitSince_ > seconds * 1000) Fail(step, QStringLiteral("timed out"));
}

// Whoever returns Result::Fail has already reported it through Fail(), as Tick prints nothing for
// it. The steps down to "message" find what they need themselves; those after it work on the
// visible widget named by their first argument.
TestScript::Result TestScript::Run(const Step& step) {
  const QStringList& w = step.words;
  const QString& op = w[0];
  // n counts the step's own word too: need(3) asks for two arguments.
  auto need = [&](int n) {
    if (w.size() >= n) return true;
    Fail(step, QStringLiteral("needs %1 arguments").arg(n - 1));
    return false;
  };
  auto widget = [&](const QString& name) -> QWidget* {
    // Null while nothing has the focus, which makes the step wait as for a missing widget.
    if (name == QLatin1String("focus")) return QApplication::focusWidget();
    return FindVisible(name);
  };

  if (op == "wait") {
    if (!need(2)) return Result::Fail;
    if (!widget(w[1])) return Result::Wait;
    Print("found " + w[1]);
    return Result::Done;
  }
  if (op == "wait-gone") {
    if (!need(2)) return Result::Fail;
    if (widget(w[1])) return Result::Wait;
    Print("gone " + w[1]);
    return Result::Done;
  }
  if (op == "wait-drawing") {
    if (window_->DrawingPath().isEmpty()) return Result::Wait;
    Print("drawing " + window_->DrawingPath());
    return Result::Done;
  }
  if (op == "sleep") {
    if (!need(2)) return Result::Fail;
    // Events are still handled during the pause, so the host goes on working. Ticks that fire
    // meanwhile return early as long as no modal window is open.
    QTest::qWait(w[1].toInt());
    return Result::Done;
  }
  if (op == "send") {
    if (!need(2)) return Result::Fail;
    const bool modal = w.size() > 2 && w[2] == "modal";
    // Printed before the call, which may stay in a modal loop; the lines of the steps run there
    // then come between this one and the result.
    Print(QStringLiteral("send %1").arg(w[1]));
    const std::optional<int> result = window_->SendCommand(w[1], modal);
    Print(result ? QStringLiteral("result %1").arg(*result) : QStringLiteral("result none"));
    return Result::Done;
  }
  if (op == "trigger") {
    if (!need(2)) return Result::Fail;
    auto* action = window_->findChild<QAction*>(w[1]);
    if (!action) {
      Fail(step, "no menu entry " + w[1]);
      return Result::Fail;
    }
    // Triggering a disabled action does nothing in Qt, so without this check the step would pass
    // without effect.
    if (!action->isEnabled()) {
      Fail(step, w[1] + " is disabled");
      return Result::Fail;
    }
    Print("trigger " + w[1]);
    action->trigger();
    return Result::Done;
  }
  if (op == "open") {
    if (!need(2)) return Result::Fail;
    Print("open " + w[1]);
    window_->OpenDrawing(w[1]);
    return Result::Done;
  }
  if (op == "wait-open") {
    if (!need(2)) return Result::Fail;
    // The paths are compared as plain text, so the script must spell the path as DrawingPath()
    // gives it.
    if (window_->DrawingPath() != w[1]) return Result::Wait;
    Print("drawing " + w[1]);
    return Result::Done;
  }
  if (op == "wait-shown") {
    if (window_->DrawingPath().isEmpty() || !window_->View()->Settled()) return Result::Wait;
    Print("shown");
    return Result::Done;
  }
  if (op == "select") {
    if (!need(3)) return Result::Fail;
    if (!window_->SelectByFilter({w[1], w[2], w.size() > 3 ? w[3] : QStringLiteral("*")})) {
      Fail(step, "the selection was refused");
      return Result::Fail;
    }
    Print(QStringLiteral("selected %1").arg(window_->SelectedCount()));
    return Result::Done;
  }
  if (op == "grab") {
    if (!need(2)) return Result::Fail;
    // The screen area that the visible windows cover, as the X server has it.
    QRect area;
    // Frames include the title bars. Windows at 0,0 of 800x600 and at 700,500 of 400x300 give an
    // area of 1100x800 from 0,0.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->isWindow()) area |= top->frameGeometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen, so whatever else shows within the area is in the
    // picture too.
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull() || !shot.save(w[1])) {
      Fail(step, "cannot write " + w[1]);
      return Result::Fail;
    }
    Print(QStringLiteral("grabbed %1x%2 into %3").arg(shot.width()).arg(shot.height()).arg(w[1]));
    return Result::Done;
  }
  if (op == "visible-area") {
    const DrawingView* view = window_->View();
    const QRectF a = view->VisibleArea();
    const QSize size = view->viewport()->size();
    // 17 significant digits let a reader get back exactly the same double.
    const auto number = [](double v) { return QString::number(v, 'g', 17); };
    Print(QStringLiteral("visible-area %1 %2 %3 %4 %5 %6")
              .arg(number(a.left()), number(a.top()), number(a.right()), number(a.bottom()))
              .arg(size.width())
              .arg(size.height()));
    return Result::Done;
  }
  if (op == "quit") {
    Print("quit");
    // Steps after "quit" are not run. The close is queued, so that Run and Tick have returned
    // before the window goes.
    finished_ = true;
    QTimer::singleShot(0, window_, [win = window_] { win->close(); });
    return Result::Done;
  }
  if (op == "message") {
    if (!need(2)) return Result::Fail;
    QMessageBox* box = OpenMessageBox();
    if (!box) return Result::Wait;
    // Kept as a copy, since the box may be gone once its button is clicked.
    const QString text = box->text();
    // Line breaks are written as \n to keep the message on one line of output.
    Print(QStringLiteral("message \"%1\": %2").arg(box->windowTitle(), QString(text).replace('\n', "\\n")));
    if (w.size() > 2 && !text.contains(w[2])) {
      Fail(step, QStringLiteral("message does not contain \"%1\"").arg(w[2]));
      return Result::Fail;
    }
    for (QAbstractButton* b : box->buttons()) {
      if (Plain(b->text()) == w[1]) {
        QTest::mouseClick(b, Qt::LeftButton);
        // Leaves the loop at once, because the click may have destroyed the box and its buttons.
        return Result::Done;
      }
    }
    Fail(step, QStringLiteral("no button \"%1\"").arg(w[1]));
    return Result::Fail;
  }

  if (!need(2)) return Result::Fail;
  QWidget* target = widget(w[1]);
  if (!target) return Result::Wait;

  if (op == "click") {
    // Printed first: the click may open a modal dialog and return only after that has closed.
    Print("click " + w[1]);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    return Result::Done;
  }
  if (op == "drag") {
    if (!need(4)) return Result::Fail;
    // Press in the centre, move there in ten steps, release.
    const QPoint from = target->rect().center();
    const QPoint by(w[2].toInt(), w[3].toInt());
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    // Multiplying before dividing keeps the last move exactly on the target: for DX 25 the offsets
    // are 3, 5, 8 and so on up to 25.
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(target, from + by * i / 10);
    QTest::mouseRelease(target, Qt::LeftButton, {}, from + by);
    Print(QStringLiteral("dragged %1 by %2 %3").arg(w[1]).arg(by.x()).arg(by.y()));
    return Result::Done;
  }
  if (op == "wheel") {
    if (!need(3)) return Result::Fail;
    const QPoint at = target->rect().center();
    // Qt counts 120 units of angle for one notch, so "wheel view -3" sends -360, turning towards
    // the user.
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, w[2].toInt() * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    Print(QStringLiteral("wheel %1 %2").arg(w[1], w[2]));
    return Result::Done;
  }
  if (op == "type") {
    if (!need(3)) return Result::Fail;
    QWidget* edit = target;
    // An editable combo box takes its keys in an inner line edit; for one that is not editable
    // lineEdit() is null and the widget itself is used.
    if (auto* combo = qobject_cast<QComboBox*>(target); combo && combo->lineEdit())
      edit = combo->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    // Selects the old text, so that the first character typed replaces it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (w[2].isEmpty())
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      TypeText(edit, w[2]);
    // Reads the text back from the widget, so the output shows what it accepted, for instance
    // after a validator or a length limit.
    Print(QStringLiteral("typed %1 = %2").arg(w[1], TextOf(target)));
    return Result::Done;
  }
  if (op == "key") {
    if (!need(3)) return Result::Fail;
    const QKeySequence seq(w[2]);
    if (seq.isEmpty()) {
      Fail(step, "unknown key " + w[2]);
      return Result::Fail;
    }
    Print(QStringLiteral("key %1 %2").arg(w[1], w[2]));
    const QKeyCombination k = seq[0];
    QTest::keyClick(target, k.key(), k.keyboardModifiers());
    return Result::Done;
  }
  if (op == "choose") {
    if (!need(3)) return Result::Fail;
    auto* combo = qobject_cast<QComboBox*>(target);
    if (!combo) {
      Fail(step, w[1] + " is no combo box");
      return Result::Fail;
    }
    // Tried before the popup opens, so a missing entry fails without a list left open.
    if (combo->findText(w[2], Qt::MatchExactly) < 0) {
      Fail(step, QStringLiteral("%1 has no entry \"%2\"").arg(w[1], w[2]));
      return Result::Fail;
    }
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
    QAbstractItemView* view = combo->view();
    if (!view->isVisible()) {
      Fail(step, "the list did not open");
      return Result::Fail;
    }
    // Walk the list from the top with the arrow keys.
    QTest::keyClick(view, Qt::Key_Home);
    // With entries A, B and C, choosing C takes two Down keys from A. The bound ends the walk if
    // the entry is never reached; the comparison after Return then reports it.
    for (int i = 0; i <= combo->count(); ++i) {
      if (view->currentIndex().data().toString() == w[2]) break;
      QTest::keyClick(view, Qt::Key_Down);
    }
    QTest::keyClick(view, Qt::Key_Return);
    Print(QStringLiteral("chose %1 = %2").arg(w[1], combo->currentText()));
    if (combo->currentText() != w[2]) {
      Fail(step, "the choice did not take");
      return Result::Fail;
    }
    return Result::Done;
  }
  if (op == "expect") {
    if (!need(3)) return Result::Fail;
    const QString actual = TextOf(target);
    Print(QStringLiteral("expect %1 = \"%2\"").arg(w[1], actual));
    // Compared once, without waiting: a text that changes later needs a waiting step before this
    // one.
    if (actual != w[2]) {
      Fail(step, QStringLiteral("is \"%1\", expected \"%2\"").arg(actual, w[2]));
      return Result::Fail;
    }
    return Result::Done;
  }
  if (op == "pos") {
    QWidget* win = target->window();
    Print(QStringLiteral("pos %1 %2 %3").arg(w[1]).arg(win->x()).arg(win->y()));
    return Result::Done;
  }
  if (op == "close" || op == "minimize") {
    QWidget* win = target->window();
    Print(op + " " + w[1]);
    // close() asks the window as its close box would, and the window may refuse; the step is done
    // either way.
    if (op == "close")
      win->close();
    else
      win->showMinimized();
    return Result::Done;
  }
  if (op == "expect-state") {
    if (!need(3)) return Result::Fail;
    // Whatever is not minimized counts as "normal", a maximized window included.
    const QString state = target->window()->isMinimized() ? "minimized" : "normal";
    Print(QStringLiteral("state %1 = %2").arg(w[1], state));
    if (state != w[2]) {
      Fail(step, "is " + state);
      return Result::Fail;
    }
    return Result::Done;
  }
  if (op == "expect-items") {
    if (!need(3)) return Result::Fail;
    auto* combo = qobject_cast<QComboBox*>(target);
    if (!combo) {
      Fail(step, w[1] + " is no combo box");
      return Result::Fail;
    }
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    Print(QStringLiteral("items %1 = %2").arg(w[1], items.join('|')));
    // The order counts as well as the entries themselves.
    if (items.join('|') != w[2]) {
      Fail(step, "other entries");
      return Result::Fail;
    }
    return Result::Done;
  }
  if (op == "fits") {
    QWidget* win = target->window();
    const QRect frame = win->frameGeometry();
    const QRect free = win->screen()->availableGeometry();
    Print(QStringLiteral("fits %1: frame %2,%3 %4x%5 in %6,%7 %8x%9")
              .arg(w[1]).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
              .arg(free.x()).arg(free.y()).arg(free.width()).arg(free.height()));
    // The whole frame must fit: one at 1500,700 of 500x300 reaches x = 2000 and fails on a free
    // area 1920 wide.
    if (!free.contains(frame)) {
      Fail(step, "the window reaches beyond the screen's free area");
      return Result::Fail;
    }
    return Result::Done;
  }
  if (op == "inside") {
    if (!need(3)) return Result::Fail;
    QWidget* outer = widget(w[2]);
    if (!outer) return Result::Wait;
    // Only the centre is compared, so a dialog that juts out over the edge of the outer window
    // still passes.
    const QPoint centre = target->window()->frameGeometry().center();
    Print(QStringLiteral("inside %1 %2").arg(w[1], w[2]));
    if (!outer->window()->frameGeometry().contains(centre)) {
      Fail(step, "it lies outside");
      return Result::Fail;
    }
    return Result::Done;
  }
  if (op == "move") {
    if (!need(4)) return Result::Fail;
    QWidget* win = target->window();
    win->move(w[2].toInt(), w[3].toInt());
    // Prints the position the window reports after the move, which need not be the one asked for.
    Print(QStringLiteral("moved %1 to %2 %3").arg(w[1]).arg(win->x()).arg(win->y()));
    return Result::Done;
  }
  // Reached by a word that none of the branches knows, and only once the widget named after it has
  // been found.
  Fail(step, "unknown step " + op);
  return Result::Fail;
}

}  // namespace zuv::hostapp
