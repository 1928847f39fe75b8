// The host as a desktop program, with the real add-in on the offscreen
// platform: the export entry in every state of the dialog, the dialog
// following the drawing, the selection preview and the inspector against
// the batch command, the texts in German and English.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "DrawingLoader.h"
#include "DrawingView.h"
#include "HostApplication.h"
#include "MainWindow.h"
#include "ReaderMessages.h"
#include "Translations.h"
#include "ViewOverlay.h"
#include "platform/drawing/DxfReader.h"

namespace zuv::hostapp {
namespace {

// The build supplies both paths. The tests hold counts, layer names and coordinates of these two
// drawings, so a change to either drawing has to be followed here.
const QString kSample = QStringLiteral(ZUV_SAMPLE_DRAWING);
const QString kAllTypes = QStringLiteral(ZUV_ALL_TYPES_DRAWING);

// Finds the add-in's dialog by its object name among the top-level widgets, as the tests have no
// pointer to it. A hidden dialog gives null just as a missing one does; a minimised one still
// counts as visible to Qt and is returned.
QWidget* Dialog() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String("F_MAIN") && top->isVisible()) return top;
  return nullptr;
}

// Searches afresh on each call, because an unload can replace the dialog and its controls. Gives
// null when the dialog is not showing or has no child of that name and type.
template <class W>
W* DialogChild(const char* name) {
  QWidget* d = Dialog();
  return d ? d->findChild<W*>(QLatin1String(name)) : nullptr;
}

QStringList Items(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// The lines zuv-export writes for these choices.
QStringList Exported(const QString& drawing, const QString& type, const QString& layer,
                     const QString& block) {
  // Runs the batch program as a process of its own, so the expected lines do not come from the
  // host under test.
  QProcess p;
  p.start(QStringLiteral(ZUV_EXPORT_PROGRAM), {drawing, "--type", type, "--layer", layer,
                                               "--block", block, "--output", "-"});
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // Lines end in CRLF, so the split leaves an empty last piece: "a\r\nb\r\n" gives three pieces
  // for two lines. Dropping it makes the list's size the number of exported points, 0 for empty
  // output.
  QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

// Gives each test its own settings directory, host object and window. The directory is declared
// first and so outlives the window if the members are left to their destructors.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Set before the window is made, so that its settings are read from and written to the
    // temporary directory and not the user's own.
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    MakeWindow();
  }
  void TearDown() override {
    // The dialog outlives the add-in's object: unload it for the next test.
    if (window_ && window_->CurrentDrawing()) window_->SendCommand("#UNLOAD_DLL", false);
    window_.reset();
    // Widgets given to deleteLater() go only when their deferred delete event is handled. No event
    // loop runs at this point, so the events are sent by hand before the check that no dialog is
    // left showing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Dialog(), nullptr);
  }
  // Kept apart from SetUp so that a test can make a second window on the same settings. The
  // assignment builds the new window before it destroys the old one; a test that needs the old one
  // gone first resets window_ itself.
  void MakeWindow() {
    app_ = std::make_shared<HostApplication>();
    window_ = std::make_unique<MainWindow>(
        app_, std::make_unique<AddinConnection>(app_, std::filesystem::path(ZUV_ADDIN_LIBRARY)));
  }
  // wait() runs the event loop for up to 20 seconds until the load ends. False means either that
  // time ran out or that the signal's first argument reported a failed load.
  bool Open(const QString& path) {
    QSignalSpy ended(window_.get(), &MainWindow::DrawingLoadEnded);
    window_->OpenDrawing(path);
    if (!ended.wait(20000)) return false;
    return ended.at(0).at(0).toBool();
  }
  QAction* Action(const char* name) { return window_->findChild<QAction*>(QLatin1String(name)); }
  // trigger() does nothing on a disabled action, so that is checked first. A failed ASSERT leaves
  // this helper but not the calling test, which goes on.
  void Trigger(const char* name) {
    QAction* a = Action(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    QCoreApplication::processEvents();
  }
  QTemporaryDir dir_;
  std::shared_ptr<HostApplication> app_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(DesktopTest, TheEntriesThatNeedADrawingAreDisabledWithoutOne) {
  const char* needing[] = {"ActionStartDialog", "ActionShowDialog", "ActionUnload",
                           "ActionSelectByFilter", "ActionClearSelection", "ActionZoomExtents"};
  for (const char* name : needing) EXPECT_FALSE(Action(name)->isEnabled()) << name;
  EXPECT_TRUE(Action("ActionOpen")->isEnabled());
  EXPECT_EQ(Action("ActionStartDialog")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
  // Called directly, past the disabled menu entry: without a drawing this way must not bring up
  // the dialog either.
  window_->ShowExportDialog();
  EXPECT_EQ(Dialog(), nullptr);
  ASSERT_TRUE(Open(kSample));
  for (const char* name : needing) EXPECT_TRUE(Action(name)->isEnabled()) << name;
  EXPECT_EQ(window_->findChild<QLabel*>("HostEntityCount")->text(), QStringLiteral("280 entities"));
}

TEST_F(DesktopTest, TheExportEntryShowsTheDialogInEveryState) {
  window_->show();
  ASSERT_TRUE(Open(kSample));
  struct Case {
    const char* state;
    std::function<void()> leave;
  };
  // The cases run in order on one window. Each starts with the dialog that the case before it
  // brought up, and its function takes the dialog from there into the named state.
  const Case cases[] = {
      {"never opened", [] {}},
      {"open", [] {}},
      {"hidden by the close box", [] { Dialog()->close(); }},
      {"closed by CANCEL", [] { QTest::mouseClick(DialogChild<QPushButton>("CMD_Close"), Qt::LeftButton); }},
      {"closed by Escape", [] { QTest::keyClick(DialogChild<QComboBox>("COMB_EntityType"), Qt::Key_Escape); }},
      {"minimised", [] { Dialog()->showMinimized(); }},
      {"unloaded", [this] { Trigger("ActionUnload"); }},
  };
  for (const Case& c : cases) {
    // The first case has no dialog yet. The check also keeps the functions that call Dialog()->
    // from running on null.
    if (Dialog()) c.leave();
    QCoreApplication::processEvents();
    // An open or minimised dialog is still visible to Qt, so Dialog() finds it; in the other
    // states it must be gone before the entry is triggered again.
    if (std::string(c.state) != "open" && std::string(c.state) != "minimised") {
      EXPECT_EQ(Dialog(), nullptr) << c.state;
    }
    Trigger("ActionStartDialog");
    QWidget* d = Dialog();
    ASSERT_NE(d, nullptr) << c.state;
    EXPECT_FALSE(d->isMinimized()) << c.state;
    EXPECT_TRUE(MainWindow::ExportDialogShowing()) << c.state;
    EXPECT_TRUE(window_->StatusText() == "Export dialog opened" ||
                window_->StatusText() == "Export dialog shown")
        << c.state << ": " << window_->StatusText().toStdString();
    // The raw calls go to the log, not the status bar.
    EXPECT_FALSE(window_->StatusText().contains("AppCommand"));
  }
  // Hovering a menu entry without a tip keeps the last command's words.
  const QString words = window_->StatusText();
  // Qt sends an empty tip for such an entry, and QMainWindow's default handling would clear the
  // status bar with it.
  QStatusTipEvent tip{QString()};
  QApplication::sendEvent(window_.get(), &tip);
  EXPECT_EQ(window_->StatusText(), words);
  // The two log lines show that the cases above went both ways, through #START_DLG and through
  // #SHOW.
  EXPECT_TRUE(window_->LogText().contains("AppCommand(\"#START_DLG\", modal 0) = 0"));
  EXPECT_TRUE(window_->LogText().contains("AppCommand(\"#SHOW\", modal 0) = 0"));
}

TEST_F(DesktopTest, OpeningADrawingWithTheDialogOpenShowsItsListsAndKeepsTheChoices) {
  window_->show();
  ASSERT_TRUE(Open(kSample));
  Trigger("ActionStartDialog");
  ASSERT_NE(Dialog(), nullptr);
  QComboBox* type = DialogChild<QComboBox>("COMB_EntityType");
  // findText gives -1 for a missing text, which would clear the choice; the later checks for
  // "Kreis" would then fail.
  type->setCurrentIndex(type->findText("Kreis"));
  DialogChild<QLineEdit>("TXT_FileName")->setText(dir_.filePath("aus.txt"));
  EXPECT_TRUE(Items(DialogChild<QComboBox>("COMB_EntityLayer")).contains("Schächte"));

  // A drawing that cannot be read changes nothing: same dialog, same lists.
  const QString bad = dir_.filePath("kaputt.dxf");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file stops inside its first section, before the end marker, so it cannot be read as a
  // drawing.
  f.write("  0\nSECTION\n");
  f.close();
  QWidget* before = Dialog();
  // The failed load is reported in a modal box, which would hold up Open() below. The timer is
  // started first and fires inside the running event loop, where it accepts the box.
  QTimer::singleShot(200, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  EXPECT_FALSE(Open(bad));
  // The same pointer shows that the dialog was left alone, not unloaded and built again with the
  // same contents.
  EXPECT_EQ(Dialog(), before);
  EXPECT_EQ(DialogChild<QComboBox>("COMB_EntityType")->currentText(), "Kreis");

  ASSERT_TRUE(Open(kAllTypes));
  ASSERT_NE(Dialog(), nullptr) << "the dialog comes back on the new drawing";
  // The whole list is compared, order included, so a layer left over from the sample drawing would
  // show up.
  EXPECT_EQ(Items(DialogChild<QComboBox>("COMB_EntityLayer")),
            QStringList({"*", "0", "Blöcke", "Defpoints", "Kreise", "Leer", "Linien", "Punkte", "Texte"}));
  EXPECT_TRUE(Items(DialogChild<QComboBox>("COMB_BlockRefName")).contains("Tür_1"));
  // The controls are looked up again because the unload may have destroyed the earlier ones; the
  // pointer in type must not be used from here on.
  EXPECT_EQ(DialogChild<QComboBox>("COMB_EntityType")->currentText(), "Kreis");
  EXPECT_EQ(DialogChild<QLineEdit>("TXT_FileName")->text(), dir_.filePath("aus.txt"));
  EXPECT_TRUE(window_->LogText().contains("#UNLOAD_DLL"));

  // A dialog that was not showing stays away, but is unloaded all the same.
  Dialog()->close();
  // The dialog stays hidden, so whether it was unloaded shows only at the next start, when its
  // layer list must be the sample's and not that of the drawing before.
  ASSERT_TRUE(Open(kSample));
  EXPECT_EQ(Dialog(), nullptr);
  Trigger("ActionStartDialog");
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_TRUE(Items(DialogChild<QComboBox>("COMB_EntityLayer")).contains("Schächte"));
}

TEST_F(DesktopTest, TheSelectionCountsWhatTheBatchCommandWrites) {
  struct Case {
    QString drawing, type, layer, block;
  };
  // The filters mix the wildcards *, ?, # and [!...] with other letter case, a blank layer and a
  // block pattern on a type that is no block reference. No counts are written down: the batch
  // program gives them.
  const Case cases[] = {
      {kSample, "Kreis", "Schä*", "*"},     {kSample, "Kreis", "B*", "*"},
      {kSample, "Blockreferenz", "*", "T*"}, {kSample, "Punkt", "Verm*", "*"},
      {kSample, "Text", "*", "*"},           {kSample, "kreis", "  ", "egal"},
      {kAllTypes, "Kreis", "*", "*"},        {kAllTypes, "Punkt", "[!0]*", "*"},
      {kAllTypes, "Text", "texte", "*"},     {kAllTypes, "Blockreferenz", "*", "tür_#"},
      {kAllTypes, "Blockreferenz", "Bl?cke", "*"}, {kAllTypes, "Blockreferenz", "*", "[!M]*"},
  };
  for (const Case& c : cases) {
    // The cases are grouped by drawing, so a drawing is loaded only when it changes.
    if (window_->DrawingPath() != c.drawing) {
      ASSERT_TRUE(Open(c.drawing));
    }
    const QString label = c.drawing.section('/', -1) + " " + c.type + " " + c.layer + " " + c.block;
    ASSERT_TRUE(window_->SelectByFilter({c.type, c.layer, c.block})) << label.toStdString();
    const QStringList lines = Exported(c.drawing, c.type, c.layer, c.block);
    EXPECT_EQ(window_->SelectedCount(), std::size_t(lines.size())) << label.toStdString();
    // Has to hold before the loop below, which indexes the selection by the number of exported
    // lines.
    ASSERT_EQ(window_->Overlay()->Selection().size(), std::size_t(lines.size()));
    // The markers sit on the exported points, in the export's order.
    for (int i = 0; i < lines.size(); ++i) {
      const QStringList xyz = lines[i].split(' ', Qt::SkipEmptyParts);
      const QPointF at = window_->Overlay()->Selection()[std::size_t(i)];
      // The exported number has been through text, so the tolerance grows with the coordinate:
      // about 1e-9 near zero, about 0.0035 at 3.5e6.
      EXPECT_NEAR(at.x(), xyz[0].toDouble(), 1e-9 * (1 + std::abs(at.x()))) << label.toStdString();
      EXPECT_NEAR(at.y(), xyz[1].toDouble(), 1e-9 * (1 + std::abs(at.y()))) << label.toStdString();
    }
  }
  // This looks at what the last case left selected: the block references whose block name does not
  // start with M.
  EXPECT_EQ(window_->SelectedCount(), 3u);
  EXPECT_TRUE(window_->StatusText().startsWith("3 selected")) << window_->StatusText().toStdString();
  // The drawing is not changed by any of it.
  EXPECT_EQ(window_->CurrentDrawing()->Entities().size(), 25u);
}

TEST_F(DesktopTest, AnInvalidPatternIsReportedAndSelectsNothing) {
  ASSERT_TRUE(Open(kAllTypes));
  // Makes a valid selection of three circles first, so that there is something for the failed call
  // to leave in place.
  ASSERT_TRUE(window_->SelectByFilter({"Kreis", "*", "*"}));
  QString text;
  // The message box blocks SelectByFilter until it is closed, so the timer has to be set
  // beforehand. The lambda runs while that call is still on the stack, so its reference to text is
  // valid.
  QTimer::singleShot(100, [&text] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    }
  });
  // The range runs backwards, from b to a, which makes the pattern invalid. The message is
  // expected to show it in capitals although it was typed in small letters.
  EXPECT_FALSE(window_->SelectByFilter({"Kreis", "[b-a]", "*"}));
  EXPECT_EQ(text, "Invalid filter pattern: [B-A]");
  EXPECT_EQ(window_->SelectedCount(), 3u) << "the last selection stays";
}

TEST_F(DesktopTest, AClickInspectsTheEntityAndItsExportedLine) {
  window_->resize(900, 700);
  window_->show();
  // The clicks below are aimed by converting drawing coordinates to viewport pixels, so the window
  // has its size and is on screen before the drawing is opened.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  ASSERT_TRUE(Open(kAllTypes));
  struct Case {
    QPointF at;  // near the entity's export point
    const char* type;
    const char* layer;
    const char* objectName;
    const char* pointName;
  };
  // For the extrusion (0,0,-1), DXF's arbitrary axis rule gives the X axis (-1,0,0) and the Y axis
  // (0,1,0). X therefore changes sign and Y stays, which takes (100,120) to (-100,120).
  const Case cases[] = {
      {{10, 10}, "Kreis", "Kreise", "AcDbCircle", "Center"},
      {{40, 40}, "Punkt", "Punkte", "AcDbPoint", "Coordinates"},
      {{10, 70}, "Text", "Texte", "AcDbText", "InsertionPoint"},          // left
      {{25, 70}, "Text", "Texte", "AcDbText", "TextAlignmentPoint"},      // centre
      {{10, 90}, "Text", "Texte", "AcDbText", "InsertionPoint"},          // aligned
      // Extrusion (0,0,-1): the OCS point (100,120) lies at X -100 in the world.
      {{-100, 120}, "Blockreferenz", "Linien", "AcDbBlockReference", "InsertionPoint"},
  };
  for (const Case& c : cases) {
    const QPointF pixel = window_->Overlay()->ToViewport(c.at);
    // toPoint() rounds to whole pixels, so the click can miss the export point by up to half a
    // pixel each way; the inspector has to find the entity nearby and not just at the exact spot.
    QTest::mouseClick(window_->View()->viewport(), Qt::LeftButton, {}, pixel.toPoint());
    const std::optional<InspectedEntity>& e = window_->Inspected();
    ASSERT_TRUE(e) << c.objectName << " at " << c.at.x() << "," << c.at.y();
    EXPECT_EQ(e->objectName, c.objectName);
    EXPECT_EQ(e->layer, c.layer);
    EXPECT_EQ(e->pointName, c.pointName) << c.at.x() << "," << c.at.y();
    // The export is narrowed to the entity's own type and layer, but others may share them, so the
    // inspected line has to be among the lines, not the only one.
    const QStringList lines = Exported(kAllTypes, c.type, e->layer, "*");
    EXPECT_TRUE(lines.contains(e->line)) << e->line.toStdString();
  }
  // The last case's block reference is still the inspected one here.
  EXPECT_EQ(window_->Inspected()->blockName, "Tür_1");
  // Far from every export point: nothing.
  QTest::mouseClick(window_->View()->viewport(), Qt::LeftButton, {},
                    window_->Overlay()->ToViewport({140, 150}).toPoint());
  EXPECT_FALSE(window_->Inspected());
}

TEST_F(DesktopTest, KeysPanAndZoomTheFocusedViewWhichShowsAFrame) {
  window_->show();
  // Keyboard focus goes to a widget only in the active window; without this wait, hasFocus() below
  // could be false.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  ASSERT_TRUE(Open(kSample));
  DrawingView* view = window_->View();
  view->setFocus();
  ASSERT_TRUE(view->hasFocus());
  // grab() paints the viewport into an image, and the pixel at (1, 1) lies in the frame along its
  // edge.
  const QColor frame = view->viewport()->grab().toImage().pixelColor(1, 1);
  EXPECT_EQ(frame, QColor(64, 156, 255));

  const QPointF centre = view->Centre();
  const double scale = view->Scale();
  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_GT(view->Centre().x(), centre.x());
  QTest::keyClick(view, Qt::Key_Left);
  QTest::keyClick(view, Qt::Key_Up);
  // Right and Left cancel out and Up moves only Y, so X is back at its start. The added 1e-9 keeps
  // the tolerance above zero for a centre at X 0.
  EXPECT_NEAR(view->Centre().x(), centre.x(), 1e-9 * std::abs(centre.x()) + 1e-9);
  EXPECT_GT(view->Centre().y(), centre.y());
  QTest::keyClick(view, Qt::Key_Plus);
  // One key step zooms by 1.2, and the minus key must undo it: a scale of 5 goes to 6 and back to
  // 5.
  EXPECT_NEAR(view->Scale(), scale * 1.2, scale * 1e-9);
  QTest::keyClick(view, Qt::Key_Minus);
  EXPECT_NEAR(view->Scale(), scale, scale * 1e-9);

  // The cursor's coordinates with the drawing's $LUPREC (4).
  QTest::mouseMove(view->viewport(), QPoint(120, 100));
  const QString position = window_->findChild<QLabel*>("HostCursorPosition")->text();
  // Exactly four decimals and two blanks between the pair, for example "X 12.3456  Y -7.0000".
  EXPECT_TRUE(QRegularExpression(R"(^X -?\d+\.\d{4}  Y -?\d+\.\d{4}$)").match(position).hasMatch())
      << position.toStdString();

  // Moving the focus to the command line has to take the frame away again.
  window_->findChild<QLineEdit*>("HostCommandText")->setFocus();
  EXPECT_NE(view->viewport()->grab().toImage().pixelColor(1, 1), QColor(64, 156, 255));
}

TEST_F(DesktopTest, DroppedFilesOpenAndRecentFilesAndTheWindowAreKept) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(kAllTypes)});
  QSignalSpy ended(window_.get(), &MainWindow::DrawingLoadEnded);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The events are sent straight to the window, without a real drag. The enter event has to be
  // accepted first, as Qt delivers a drop only to a widget that accepted the drag.
  QApplication::sendEvent(window_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_EQ(window_->DrawingPath(), kAllTypes);
  ASSERT_TRUE(Open(kSample));
  EXPECT_EQ(window_->RecentFiles(), QStringList({kSample, kAllTypes}));

  // A new window offers them; the recent entry opens its drawing.
  window_.reset();
  MakeWindow();
  // The list runs from the newest file to the oldest: the sample was opened last, so the second
  // entry is the drawing that was dropped.
  QAction* second = Action("ActionRecent2");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->text().endsWith("alle-typen.dxf"));
  QSignalSpy again(window_.get(), &MainWindow::DrawingLoadEnded);
  second->trigger();
  ASSERT_TRUE(again.wait(20000));
  EXPECT_EQ(window_->DrawingPath(), kAllTypes);
  EXPECT_EQ(window_->CoordinateDecimals(), 2) << "$LUPREC of the drawing";
}

// What the reader mends goes to the command log with its place, in German
// under German translations; the drawing loads as a clean one would.
TEST_F(DesktopTest, TheReadersWarningsGoToTheCommandLog) {
  const QString path = dir_.filePath("dxflib.dxf");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$HANDSEED\n  5\nFFFF\n"
          "  0\nENDSEC\n  9\n$INSUNITS\n 70\n4\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
          "  0\nPOINT\n  8\n0\n 10\n1\n 20\n2\n 30\n3\n  0\nENDSEC\n  0\nEOF\n");
  f.close();
  Translations translations;
  // Installed before the drawing is opened, since the warning is put into words while it is being
  // logged.
  ASSERT_TRUE(translations.Install(QLocale(QLocale::German, QLocale::Germany)));
  ASSERT_TRUE(Open(path));
  auto* log = window_->findChild<QPlainTextEdit*>("HostCommandLogText");
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->toPlainText().contains(
      "Warnung: " + path + ": Zeile 15: Kopfvariablen nach dem Ende des Abschnitts HEADER"))
      << log->toPlainText().toStdString();
  translations.Install(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(DesktopTest, TheWindowKeepsItsSizeAndPlaceInTheHostsOwnSettings) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  window_->setGeometry(QRect(70, 80, 720, 530));
  QCoreApplication::processEvents();
  window_->close();
  EXPECT_TRUE(QFile::exists(dir_.filePath("zuv-host/zuv-host.ini")));
  EXPECT_FALSE(QFile::exists(dir_.filePath("ZUV_VENNRIK.ini"))) << "not the add-in's store";
  // The old window is closed but not yet destroyed while the new one is built, so the size and
  // place must have been stored by close() and not by the destructor.
  MakeWindow();
  EXPECT_EQ(window_->geometry().size(), QSize(720, 530));
  EXPECT_EQ(window_->geometry().topLeft(), QPoint(70, 80));
}

TEST(ReaderPrecision, IsReadFromTheHeaderOfAsciiFiles) {
  EXPECT_EQ(ReadLinearPrecision(kSample), 4);
  EXPECT_EQ(ReadLinearPrecision(kAllTypes), 2);
  // A file that cannot be read gives no value at all, not a default precision.
  EXPECT_EQ(ReadLinearPrecision(QStringLiteral("/nicht/da.dxf")), std::nullopt);
}

// The first character is dropped whatever it is, the word runs to the next # and is put in
// capitals, and blanks are kept. So "#start_dlg#mehr" gives START_DLG, while a text without the
// leading # loses its S.
TEST(CommandWord, IsTheAddinsReadingOfTheText) {
  EXPECT_EQ(CommandWordOf("#START_DLG"), "START_DLG");
  EXPECT_EQ(CommandWordOf("#start_dlg#mehr"), "START_DLG");
  EXPECT_EQ(CommandWordOf("START_DLG"), "TART_DLG");
  EXPECT_EQ(CommandWordOf("# START_DLG"), " START_DLG");
  EXPECT_EQ(CommandWordOf("#"), "");
  EXPECT_EQ(CommandWordOf(""), "");
}

// The reader's message for a broken file, as the reader throws it.
QString ReaderMessage(const QTemporaryDir& dir, const QByteArray& content) {
  const QString path = dir.filePath("kaputt.dxf");
  QFile f(path);
  // The callers reuse one path, so each content has to replace the one before it completely.
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(content);
  f.close();
  try {
    drawing::LoadDxf(path.toStdString());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  // An empty result means that the reader threw nothing; the caller's check for the path prefix
  // then fails.
  return {};
}

TEST(Languages, GermanUnderAGermanLocaleAndEnglishOtherwise) {
  QTemporaryDir dir;
  // This test has no fixture, yet the lambda below makes main windows, so the settings are moved
  // to a temporary directory here as well.
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  const QString path = dir.filePath("kaputt.dxf");
  struct Case {
    QByteArray content;
    QString german;  // after "<path>: "
  };
  // The line numbers are those of the reader: 0 for an empty file, and 8 in the second case, where
  // the text "keine Zahl" is the eighth line.
  const Case cases[] = {
      {"", "Zeile 0: die Datei ist leer, keine DXF-Datei"},
      {"  0\nSECTION\n  2\nENTITIES\n  0\nCIRCLE\n 10\nkeine Zahl\n",
       "Zeile 8: Gruppencode 10 braucht eine endliche Zahl, „keine Zahl“ gefunden"},
      {"  0\nSECTION\n  2\nENTITIES\n 70\nx\n", "Zeile 6: Gruppencode 70 braucht eine ganze Zahl, „x“ gefunden"},
      {"  0\nSECTION\n  2\nENTITIES\n  0\nCIRCLE\n", "Zeile 5: die Datei endet vor ihrer EOF-Marke (abgeschnittene Datei?)"},
      {"hallo\n", "Zeile 1: Gruppencode erwartet, „hallo“ gefunden (keine oder eine beschädigte DXF-Datei)"},
  };
  Translations translations;
  for (const Case& c : cases) {
    const QString message = ReaderMessage(dir, c.content);
    ASSERT_TRUE(message.startsWith(path + ": ")) << message.toStdString();
    translations.Install(QLocale(QLocale::English, QLocale::UnitedStates));
    // The reader writes its messages in English, so under English the text must come through
    // unchanged, character for character.
    EXPECT_EQ(TranslateReaderMessage(path, message).toStdString(), message.toStdString());
    ASSERT_TRUE(translations.Install(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_EQ(TranslateReaderMessage(path, message).toStdString(),
              (path + ": " + c.german).toStdString());
  }
  // A detail of a form the host does not know stays as the reader wrote it.
  EXPECT_EQ(TranslateReaderMessage(path, path + ": line 3: something new").toStdString(),
            (path + ": Zeile 3: something new").toStdString());

  // Builds a new window on each call, so that its texts are fetched under the language installed
  // at that moment. The library path does not exist, and the window must come up ready all the
  // same.
  const auto menus = [] {
    auto app = std::make_shared<HostApplication>();
    MainWindow w(app, std::make_unique<AddinConnection>(app, "/nicht/da.so"));
    QStringList titles;
    for (QAction* a : w.menuBar()->actions()) titles << a->text();
    titles << w.findChild<QAction*>("ActionStartDialog")->text()
           << w.findChild<QLabel*>("HostEntityCount")->text() << w.StatusText();
    return titles;
  };
  EXPECT_EQ(menus(), QStringList({"&Datei", "&Ansicht", "&Koordinaten", "A&uswahl",
                                  "Koordinaten &exportieren...", "Keine Zeichnung",
                                  "Bereit. Datei > Öffnen lädt eine Zeichnung (DXF)."}));
  // Britain here and Austria below stand for other countries of the same languages, which must get
  // the same texts as the United States and Germany.
  translations.Install(QLocale(QLocale::English, QLocale::UnitedKingdom));
  EXPECT_EQ(menus(), QStringList({"&File", "&View", "&Coordinates", "&Selection",
                                  "&Export coordinates...", "No drawing",
                                  "Ready. File > Open loads a drawing (DXF)."}));
  // The number picks the singular or plural form, so English needs a translation too: the source
  // text alone would give "1 entities".
  EXPECT_EQ(MainWindow::tr("%n entities", nullptr, 1), "1 entity");
  EXPECT_EQ(MainWindow::tr("%n entities", nullptr, 2), "2 entities");
  translations.Install(QLocale(QLocale::German, QLocale::Austria));
  EXPECT_EQ(MainWindow::tr("%n entities", nullptr, 1), "1 Element");
  // The installed language belongs to the whole process; it is taken out so that a test run after
  // this one starts without it.
  translations.Remove();
}

}  // namespace
}  // namespace zuv::hostapp
