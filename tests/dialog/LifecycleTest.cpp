// Load step, position rules, hide versus unload, modal runs, reloads and
// failures of the load and of the window's event handlers.
#include <QCloseEvent>
#include <filesystem>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "DialogFixture.h"

namespace zuv::testing {
namespace {

// A drawing whose layer enumeration fails.
class FailingDocument final : public host::AcadDocument {
 public:
  std::unique_ptr<host::EntityEnumerator> ModelSpace() const override { return nullptr; }
  std::unique_ptr<host::NamedEnumerator> Layers() const override {
    // The test using this document checks only that a HostError leaves the load, so the number and
    // text given here take part in no assertion.
    throw host::HostError(host::err::ObjectRequired, "Layers not available");
  }
  std::unique_ptr<host::NamedEnumerator> Blocks() const override { return nullptr; }
};

// Logs the keys read and written, in order, over an in-memory store.
class RecordingStore final : public settings::SettingsStore {
 public:
  std::string Read(std::string_view a, std::string_view s, std::string_view key,
                   std::string_view defaultText) override {
    // The entry is logged before the call is forwarded, so an index in the log gives the order in
    // which the dialog asked. Application and section are left out; tests match on the key alone.
    log.push_back("read " + std::string(key));
    return inner.Read(a, s, key, defaultText);
  }
  void Write(std::string_view a, std::string_view s, std::string_view key,
             std::string_view text) override {
    // The value is part of the entry, which lets First look for a write of one particular value,
    // such as "write F_MAIN\COMB_EntityType=0".
    log.push_back("write " + std::string(key) + "=" + std::string(text));
    inner.Write(a, s, key, text);
  }
  // Position of the first log line that starts with the text.
  std::ptrdiff_t First(const std::string& prefix) const {
    // The match is anchored at position 0, so a key occurring further inside an entry does not
    // count.
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind(prefix, 0) == 0) return static_cast<std::ptrdiff_t>(i);
    // -1 is smaller than any index, so a missing entry passes a less-than comparison; callers have
    // to check the smallest index for >= 0.
    return -1;
  }
  // Public so that a test can put values in place without leaving entries in the log.
  settings::MemorySettingsStore inner;
  std::vector<std::string> log;
};

// Runs the action from the event loop once the dialog is visible.
void WhenVisible(std::shared_ptr<dialog::F_MAIN>* dialog, std::function<void()> action) {
  // The timer repeats on each pass of the event loop until the dialog is visible. It takes a
  // pointer to the shared pointer, so it sees the dialog held when it fires and not the one held
  // when it was armed.
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, dialog, action] {
    if (!*dialog || !(*dialog)->IsVisible()) return;
    // Stopped before the action, because the action may process events itself and would otherwise
    // be started again. Deletion is deferred because this code runs inside the timer's own signal.
    timer->stop();
    timer->deleteLater();
    action();
  });
  timer->start(0);
}

TEST_F(DialogTest, LoadFillsListsBeforeRestoreAndIsNeverVisible) {
  auto recording = std::make_shared<RecordingStore>();
  settings::SetCurrentStore(recording);
  const std::string app = settings::ApplicationName(), section = settings::CurrentSection();
  // Seeded through inner, so the log holds only what the dialog itself reads and writes.
  recording->inner.Write(app, section, "F_MAIN\\COMB_EntityType", "0");
  recording->inner.Write(app, section, "F_MAIN\\TXT_FileName", "/tmp/Out.TXT");
  bool visibleDuringLoad = false;
  QObject guard;
  // This would fire during the load if the load ran the event loop. The guard is declared after
  // the flag and so is destroyed first, which cancels a timer still pending before the captured
  // reference goes stale.
  QTimer::singleShot(0, &guard, [&] {
    visibleDuringLoad = dialog->Window() && dialog->Window()->isVisible();
  });
  dialog = dialog::F_MAIN::Create(Ports());
  dialog->FormVisible(true, false);
  EXPECT_TRUE(dialog->IsLoaded());
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_FALSE(visibleDuringLoad);

  // Lists and their texts, then the marked controls, then the position.
  const auto layer = recording->First("read LayerName");
  const auto block = recording->First("read BlockName");
  const auto type = recording->First("read F_MAIN\\COMB_EntityType");
  const auto x = recording->First("read Form_X");
  // Together with the three comparisons below this proves that all four reads happened: once layer
  // is at least 0, each later index is larger still.
  ASSERT_GE(layer, 0);
  EXPECT_LT(layer, block);
  EXPECT_LT(block, type);
  EXPECT_LT(type, x);
  // The stored 0 equals the entry selected before the restore (Blockreferenz),
  // so the restore writes it again.
  EXPECT_GT(recording->First("write F_MAIN\\COMB_EntityType=0"), type);
  EXPECT_EQ(Control<QLineEdit>("TXT_FileName")->text().toStdString(), "/tmp/Out.TXT");
  EXPECT_EQ(dialog::F_MAIN::LoadedCount(), 1);
}

TEST_F(DialogTest, StoredElementTypeIsChosenAfterBlockreferenzAndHidesTheBlockFilter) {
  Store("F_MAIN\\COMB_EntityType", "1");
  Loaded();
  EXPECT_EQ(Control<QComboBox>("COMB_EntityType")->currentText().toStdString(), "Kreis");
  QWidget* window = dialog->Window();
  auto* blocks = Control<QComboBox>("COMB_BlockRefName");
  // Asks whether the box would show if the window did. The window has only been loaded here, so
  // isVisible() would be false for every control and prove nothing.
  EXPECT_FALSE(blocks->isVisibleTo(window));
  EXPECT_FALSE(Control<QWidget>("Label4")->isVisibleTo(window));
  EXPECT_EQ(Control<QWidget>("COMB_EntityLayer")->geometry(), QRect(84, 16, 357, 21));
  EXPECT_EQ(Stored("F_MAIN\\COMB_EntityType"), "1");
}

TEST_F(DialogTest, FirstLoadSelectsBlockreferenzAndWritesTheDefaults) {
  Loaded();
  EXPECT_EQ(Control<QComboBox>("COMB_EntityType")->currentText().toStdString(), "Blockreferenz");
  EXPECT_TRUE(Control<QWidget>("COMB_BlockRefName")->isVisibleTo(dialog->Window()));
  EXPECT_EQ(Control<QLineEdit>("TXT_FileName")->text().toStdString(), "");
  EXPECT_EQ(Stored("F_MAIN\\COMB_EntityType"), "0");
  EXPECT_EQ(Stored("F_MAIN\\TXT_FileName"), "");
  EXPECT_EQ(Stored("LayerName"), "*");
  EXPECT_EQ(Stored("BlockName"), "*");
}

// The positions are the texts as stored, 15 units to a pixel; an empty optional leaves the key out
// of the store altogether.
struct PositionCase {
  const char* name;
  std::optional<std::string> formX, formY;
  QPoint expected;  // pixels
};

TEST_F(DialogTest, ShownWindowGoesToItsStoredPositionWithinTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const std::string width = std::to_string(screen.width() * 15);
  // Stored 1500 and 750 give 1500/15 = 100 and 750/15 = 50. One pixel past the screen width sends
  // the left edge to 0 and leaves the top at 300/15 = 20, while exactly the width is kept.
  // 11000/15 truncates to 733, so the last case needs a primary screen at least 733 pixels wide,
  // or the rule for the left edge would apply to it.
  const PositionCase cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, {0, 0}},
      {"stored position", "1500", "750", {100, 50}},
      {"left edge beyond the screen width", std::to_string(screen.width() * 15 + 15), "300",
       {0, 20}},
      {"left edge equal to the screen width", width, "300", {screen.width(), 20}},
      {"negative top edge", "3000", "-15", {200, 0}},
      {"partly off the bottom right", "11000", std::to_string(screen.height() * 15 - 300),
       {11000 / 15, screen.height() - 20}},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so a position saved under one case cannot reach the next.
    store = std::make_shared<settings::MemorySettingsStore>();
    settings::SetCurrentStore(store);
    if (c.formX) Store("Form_X", *c.formX);
    if (c.formY) Store("Form_Y", *c.formY);
    dialog = dialog::F_MAIN::Create(Ports());
    dialog->Show(false);
    dialog->FormVisible(true, true);
    EXPECT_TRUE(dialog->IsVisible());
    EXPECT_EQ(dialog->Window()->pos(), c.expected);
    // An open window keeps its dialog alive, so assigning a new dialog in the next round would not
    // be enough to end this one.
    dialog->Unload();
  }
}

TEST_F(DialogTest, CloseBoxHidesAndKeepsTheDialogLoaded) {
  Loaded().Show(false);
  dialog->FormVisible(true, true);
  auto* layers = Control<QComboBox>("COMB_EntityLayer");
  layers->setEditText("WALL*");
  Control<QLineEdit>("TXT_FileName")->setText("/tmp/a.txt");
  Control<QComboBox>("COMB_EntityType")->setCurrentIndex(3);
  dialog->Window()->move(300, 200);

  // QWidget::close() returns false when the close event was ignored, which tells a refused close
  // from one that was accepted.
  EXPECT_FALSE(dialog->Window()->close()) << "the close is cancelled";
  EXPECT_TRUE(dialog->IsLoaded());
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(layers->currentText().toStdString(), "WALL*");
  EXPECT_EQ(Stored("F_MAIN\\TXT_FileName"), "/tmp/a.txt");
  EXPECT_EQ(Stored("F_MAIN\\COMB_EntityType"), "3");
  // The window stood at 300, 200: 300 * 15 = 4500 and 200 * 15 = 3000.
  EXPECT_EQ(Stored("Form_X"), "4500");
  EXPECT_EQ(Stored("Form_Y"), "3000");

  // Shown again: same controls, same lists, back at the written position.
  dialog->FormVisible(true, true);
  EXPECT_TRUE(dialog->IsVisible());
  // The same pointer as before the close shows that the controls were kept and not built anew,
  // which is why the typed filter is still there.
  EXPECT_EQ(Control<QComboBox>("COMB_EntityLayer"), layers);
  EXPECT_EQ(layers->currentText().toStdString(), "WALL*");
  EXPECT_EQ(dialog->Window()->pos(), QPoint(300, 200));
}

TEST_F(DialogTest, CloseButtonAndEscapeUnloadAfterSaving) {
  for (const char* way : {"CMD_Close", "Escape on the layer box", "Escape on the file box"}) {
    SCOPED_TRACE(way);
    dialog = dialog::F_MAIN::Create(Ports());
    dialog->Show(false);
    dialog->FormVisible(true, true);
    Control<QLineEdit>("TXT_FileName")->setText(QString::fromUtf8(way));
    dialog->Window()->move(20, 40);
    std::weak_ptr<dialog::F_MAIN> weak = dialog;
    dialog.reset();  // the open window keeps the dialog alive
    ASSERT_FALSE(weak.expired());
    // Locked only long enough to fetch the window. A strong reference kept past this point would
    // stop the weak pointer from expiring, and the check after the unload would fail.
    auto held = weak.lock();
    QWidget* window = held->Window();
    held.reset();
    if (std::string(way) == "CMD_Close") {
      // Controls are looked up from the window from here on, since the fixture's dialog pointer is
      // already empty.
      QTest::mouseClick(window->findChild<QPushButton*>("CMD_Close"), Qt::LeftButton);
    } else {
      // The editable combo box takes its keys in its inner line edit, so that is the widget to
      // send to. The cast gives both branches a common pointer type.
      auto* target = std::string(way).find("layer") != std::string::npos
                         ? window->findChild<QComboBox*>("COMB_EntityLayer")->lineEdit()
                         : static_cast<QWidget*>(window->findChild<QLineEdit*>("TXT_FileName"));
      target->setFocus();
      // Shift is held here, while the reload test sends a plain Escape, so both forms are covered.
      QTest::keyClick(target, Qt::Key_Escape, Qt::ShiftModifier);
    }
    EXPECT_TRUE(weak.expired()) << "the self-reference is dropped";
    EXPECT_EQ(dialog::F_MAIN::LoadedCount(), 0);
    // The file name differs in each round, so a value left by the previous way of closing cannot
    // satisfy this.
    EXPECT_EQ(Stored("F_MAIN\\TXT_FileName"), way);
    EXPECT_EQ(Stored("Form_X"), "300");
    EXPECT_EQ(Stored("Form_Y"), "600");
    // No event loop runs between the rounds, so objects queued with deleteLater would stay around;
    // this delivers their deletion now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(messages->shown.empty());
}

TEST_F(DialogTest, HeldDialogLoadsAgainAfterAnUnload) {
  Loaded().Show(false);
  Control<QLineEdit>("TXT_FileName")->setText("/tmp/kept.txt");
  // Changed while the dialog is loaded: the lists must follow at the next load.
  UseDrawing([](drawing::DrawingBuilder& b) { b.AddLayer("NEW"); });
  QTest::keyClick(dialog->Window(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->IsLoaded());
  EXPECT_EQ(dialog->Window(), nullptr);
  dialog->Unload();  // nothing to do

  dialog->FormVisible(true, true);
  EXPECT_TRUE(dialog->IsLoaded());
  EXPECT_TRUE(dialog->IsVisible());
  // An unload discards the lists, unlike a hide, so they are filled from the new drawing. The file
  // name below survives because it was saved and restored.
  EXPECT_EQ(Entries(Control<QComboBox>("COMB_EntityLayer")),
            (std::vector<std::string>{"*", "NEW"}));
  EXPECT_EQ(Control<QLineEdit>("TXT_FileName")->text().toStdString(), "/tmp/kept.txt");
}

TEST_F(DialogTest, ModalShowReturnsWhenHiddenOrUnloaded) {
  dialog = dialog::F_MAIN::Create(Ports());
  // Armed before the call, because Show(true) does not return until the action has hidden or
  // unloaded the dialog.
  WhenVisible(&dialog, [this] { dialog->Window()->close(); });
  dialog->Show(true);
  EXPECT_TRUE(dialog->IsLoaded());
  EXPECT_FALSE(dialog->IsVisible());

  // The second run starts from a dialog that is loaded but hidden, and this time ends by unloading
  // it.
  WhenVisible(&dialog, [this] { QTest::keyClick(dialog->Window(), Qt::Key_Escape); });
  dialog->Show(true);
  EXPECT_FALSE(dialog->IsLoaded());
}

TEST_F(DialogTest, FailingLoadLeavesTheDialogNotLoaded) {
  zuv::CurrentDocument.reset();
  dialog = dialog::F_MAIN::Create(Ports());
  // Written out instead of EXPECT_THROW because the error number matters too. FAIL() returns from
  // the test, so the checks below run only after a failure was caught.
  try {
    dialog->Show(false);
    FAIL() << "no failure";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.Number(), host::err::ObjectVariableNotSet);
  }
  EXPECT_FALSE(dialog->IsLoaded());
  EXPECT_EQ(dialog::F_MAIN::LoadedCount(), 0);

  zuv::CurrentDocument = std::make_shared<FailingDocument>();
  // The same object fails a second time, now through FormVisible and with a document present whose
  // layers cannot be listed.
  EXPECT_THROW(dialog->FormVisible(true, true), host::HostError);
  EXPECT_FALSE(dialog->IsLoaded());

  UseDrawing([](drawing::DrawingBuilder& b) { b.AddLayer("0"); });
  // After two failed loads the same dialog still loads and shows, so neither failure left a
  // half-loaded state behind.
  dialog->Show(false);
  EXPECT_TRUE(dialog->IsVisible());
}

TEST_F(DialogTest, FailureInAnEventHandlerIsShownAndTheDialogGoesOn) {
  Loaded().Show(false);
  // The process id keeps parallel runs apart; a file already at this path would bring up the
  // overwrite question instead of the failure.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zuv-dialog-no-document-" +
                             std::to_string(QCoreApplication::applicationPid()) + ".txt"))
                               .string();
  Control<QLineEdit>("TXT_FileName")->setText(QString::fromStdString(path));
  zuv::CurrentDocument.reset();  // the export's walk fails
  QTest::mouseClick(Control<QPushButton>("CMD_Start"), Qt::LeftButton);
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(messages->shown.empty());
  const ShownMessage& shown = messages->shown.back();
  EXPECT_NE(shown.text.find(std::to_string(host::err::ObjectVariableNotSet)), std::string::npos)
      << shown.text;
  EXPECT_EQ(shown.icon, ports::MsgIcon::Stop);
  EXPECT_TRUE(dialog->IsVisible());
  // The pointer has its normal shape again even though the export ended by an exception.
  EXPECT_EQ(dialog->Window()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the incomplete file is removed";
}

}  // namespace
}  // namespace zuv::testing
