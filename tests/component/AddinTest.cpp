// The add-in as a host sees it: libZUV_Vennrik17.so loaded through the
// component client by its programmatic identifier, AppCommand called early
// and late bound, the dialog observed through its window.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "platform/component/AddinClient.h"
#include "tests/component/FakeHost.h"
#include "tests/component/TempConfigHome.h"

namespace zuv {
namespace {

using component::Ref;
using host::_Application;
using test::FakeApplication;

// Dialog windows in existence (an unloaded one is deleted at once or at the
// next deferred deletion).
std::vector<QWidget*> DialogWindows() {
  // topLevelWidgets lists hidden windows too, so a dialog that was only hidden is still found.
  std::vector<QWidget*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("F_MAIN")) found.push_back(w);
  return found;
}

// Null when there is no dialog and also when there are several, so asserting a non-null result
// checks for exactly one.
QWidget* TheDialog() {
  const auto windows = DialogWindows();
  return windows.size() == 1 ? windows[0] : nullptr;
}

// processEvents does not deliver deferred deletions when no event loop is running, so they are
// sent explicitly; otherwise a window given to deleteLater would still be listed.
void Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each test gets a fake application and an add-in reference of its own. Call leaves the host's
// variable in app, where a test can see what AppCommand did to it.
class Addin : public ::testing::Test {
 protected:
  // Runs after a failed assertion as well, so a dialog left open by one test cannot upset the
  // window count of the next.
  void TearDown() override {
    // No test leaves a dialog behind.
    std::shared_ptr<host::AcadApplication> app = fake;
    std::string unload = "#UNLOAD_DLL";
    if (addin) addin->AppCommand(app, unload);
    Settle();
    EXPECT_TRUE(DialogWindows().empty());
  }

  // Sets app anew for each call, because a call that ends with no dialog held empties it.
  std::int16_t Call(const std::string& command, std::int16_t modal = 0) {
    app = fake;
    std::string text = command;
    return addin->AppCommand(app, text, modal);
  }

  std::shared_ptr<FakeApplication> fake = std::make_shared<FakeApplication>();
  std::shared_ptr<host::AcadApplication> app;  // the host's variable, after a call
  Ref<_Application> addin = component::CreateAddin();
};

// The first character is the separator and the field behind it the command word. The two-byte case
// shows that a whole character counts: split at C2 alone, the word would begin with A7 and match
// nothing.
TEST_F(Addin, CommandTextsChooseTheCommandWord) {
  const struct {
    const char* text;
    bool opens;
  } cases[] = {
      {"#START_DLG", true},
      {"#start_dlg#more", true},      // upper-cased; later fields ignored
      {"\xC2\xA7START_DLG\xC2\xA7x", true},  // a separator of two bytes
      {"xSTART_DLGx", true},
      {"START_DLG", false},           // separator S, word TART_DLG
      {"# START_DLG", false},         // not trimmed
      {"#START_DLG ", false},
      {"", false},
      {"#", false},
      {"#UNLOAD_DLL", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Call(c.text), 0);
    Settle();
    QWidget* dialog = TheDialog();
    if (c.opens) {
      ASSERT_NE(dialog, nullptr);
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(app, fake) << "AcadApp comes back unchanged while a dialog is held";
      EXPECT_EQ(fake->DocumentHeldElsewhere(), 1) << "CurrentDocument holds the drawing";
      EXPECT_EQ(Call("#UNLOAD_DLL"), 0);
      Settle();
    }
    // Checked for every case: those that opened a dialog have just unloaded it, so the same final
    // state applies.
    EXPECT_TRUE(DialogWindows().empty());
    EXPECT_EQ(app, nullptr) << "AcadApp comes back empty with no dialog held";
    EXPECT_EQ(fake->DocumentHeldElsewhere(), 0);
  }
}

// Runs the same two calls from three states of a held dialog: #START_DLG must leave the visibility
// as it was, and #SHOW, a word with no meaning of its own, must make the dialog visible.
TEST_F(Addin, SecondStartDoesNothingAnyOtherWordBringsTheDialogBack) {
  const struct {
    const char* state;
    void (*leave)(QWidget*);
  } states[] = {
      {"open", [](QWidget*) {}},
      {"hidden", [](QWidget* w) { w->close(); }},  // the close box only hides
      {"closed", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.state);
    ASSERT_EQ(Call("#START_DLG"), 0);
    Settle();
    ASSERT_NE(TheDialog(), nullptr);
    s.leave(TheDialog());
    Settle();
    // A closed dialog may have no window left, hence the null check; wasVisible is then false.
    const bool wasVisible = TheDialog() && TheDialog()->isVisible();

    EXPECT_EQ(Call("#START_DLG"), 0);
    Settle();
    EXPECT_EQ(TheDialog() && TheDialog()->isVisible(), wasVisible) << "nothing visible happens";
    // The closed state may have no window here, so only a second one counts as an error.
    EXPECT_LE(DialogWindows().size(), 1u);
    EXPECT_EQ(app, fake) << "the dialog is still held";

    EXPECT_EQ(Call("#SHOW"), 0);
    Settle();
    ASSERT_NE(TheDialog(), nullptr);
    EXPECT_TRUE(TheDialog()->isVisible());
    EXPECT_EQ(Call("#UNLOAD_DLL"), 0);
    Settle();
    EXPECT_TRUE(DialogWindows().empty());
  }
}

TEST_F(Addin, OtherWordReshowsAHiddenDialogAtItsStoredPosition) {
  ASSERT_EQ(Call("#START_DLG"), 0);
  Settle();
  QWidget* dialog = TheDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->move(40, 60);
  dialog->close();  // hides and writes the position
  Settle();
  ASSERT_FALSE(dialog->isVisible());
  // Moved again while hidden, so that the two outcomes differ: a window that merely kept its last
  // place would come back at 300, 200 instead of 40, 60.
  dialog->move(300, 200);

  EXPECT_EQ(Call("#anything"), 0);
  Settle();
  EXPECT_EQ(TheDialog(), dialog) << "the same window comes back";
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->pos(), QPoint(40, 60));
}

TEST_F(Addin, UnloadWithAndWithoutADialog) {
  EXPECT_EQ(Call("#UNLOAD_DLL"), 0) << "nothing held: no failure";
  EXPECT_EQ(app, nullptr);

  ASSERT_EQ(Call("#START_DLG"), 0);
  Settle();
  ASSERT_NE(TheDialog(), nullptr);
  EXPECT_EQ(Call("#unload_dll"), 0);
  Settle();
  EXPECT_TRUE(DialogWindows().empty());
  EXPECT_EQ(app, nullptr);
  EXPECT_EQ(fake->DocumentHeldElsewhere(), 0);
  // With no dialog to wait for, the modal call has to return by itself.
  EXPECT_EQ(Call("#UNLOAD_DLL", 1), 0) << "and the modal unload of nothing";
}

// A modal call blocks until the dialog hides or closes, so the test cannot act after it; a timer
// served by the call's own event loop ends the dialog from within.
TEST_F(Addin, ModalCallsReturnWhenTheDialogHidesOrCloses) {
  const struct {
    const char* how;
    void (*end)(QWidget*);
  } closers[] = {
      {"close box", [](QWidget* w) { w->close(); }},
      {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
  };
  for (const auto& c : closers) {
    SCOPED_TRACE(c.how);
    // Polls until the modal dialog is up (the load step runs events too),
    // then closes it; gives up after a few seconds rather than hang.
    bool seenOpen = false;
    int ticks = 0;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      QWidget* dialog = TheDialog();
      seenOpen = dialog && dialog->isVisible() && dialog->isModal();
      // 250 ticks of 20 ms are about five seconds. Past that, any dialog present is closed
      // although seenOpen is false, so the test fails instead of hanging.
      if (seenOpen || ++ticks > 250) {
        // Stopped first, because ending the dialog may run events, and another tick would end it
        // twice.
        closer.stop();
        if (dialog) c.end(dialog);
      }
    });
    closer.start();
    EXPECT_EQ(Call("#START_DLG", 1), 0);
    // Covers a call that returned before the timer saw a dialog; ticks during Settle would
    // otherwise go on.
    closer.stop();
    EXPECT_TRUE(seenOpen) << "the call waited while the dialog was open";
    Settle();
    EXPECT_TRUE(DialogWindows().empty()) << "unloaded after the modal run";
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(fake->DocumentHeldElsewhere(), 0);
  }

  // The modal flag unloads after any command word.
  ASSERT_EQ(Call("#START_DLG"), 0);
  Settle();
  ASSERT_NE(TheDialog(), nullptr);
  // No timer closes the window here, so this call would hang if it waited on the dialog that is
  // already open.
  EXPECT_EQ(Call("#SHOW", 1), 0);
  Settle();
  EXPECT_TRUE(DialogWindows().empty());
  EXPECT_EQ(app, nullptr);
}

TEST_F(Addin, NoHostApplicationOrNoActiveDocument) {
  // Leaves out the host application and the command text, which still counts as success.
  EXPECT_EQ(addin->AppCommand(), 0);

  ASSERT_EQ(Call("#START_DLG"), 0);
  Settle();
  ASSERT_EQ(fake->DocumentHeldElsewhere(), 1);
  // Another instance with no dialog held empties the library-wide document,
  // even when the host application is left out.
  Ref<_Application> other = component::CreateAddin();
  EXPECT_EQ(other->AppCommand(), 0);
  // The dialog of addin is still held at this point, so the zero shows that the document is not
  // kept per instance.
  EXPECT_EQ(fake->DocumentHeldElsewhere(), 0);
  EXPECT_EQ(Call("#UNLOAD_DLL"), 0);
  Settle();

  auto noDocument = std::make_shared<FakeApplication>();
  noDocument->document.reset();
  std::shared_ptr<host::AcadApplication> host = noDocument;
  std::string start = "#START_DLG";
  // A host without a drawing is no failure either: no dialog opens, the result is 0 and the host's
  // variable comes back empty.
  EXPECT_EQ(addin->AppCommand(host, start), 0);
  Settle();
  EXPECT_TRUE(DialogWindows().empty());
  EXPECT_EQ(host, nullptr);
}

// A HostError's number becomes the result when it fits 16 bits and is not 0: 91 and -2147 pass
// through, while 70000 and 0 give 5, as a result of 0 would read as success. Memory shortage gives
// 7, other exceptions 5.
TEST_F(Addin, FailuresBecomeTheResult) {
  const struct {
    const char* what;
    std::function<void()> fail;
    bool inLoadStep;
    std::int16_t result;
  } cases[] = {
      {"object not set", [] { throw host::HostError(91, "no object"); }, true, 91},
      {"negative number", [] { throw host::HostError(-2147, "x"); }, true, -2147},
      {"number beyond 16 bits", [] { throw host::HostError(70000, "x"); }, true, 5},
      {"number 0", [] { throw host::HostError(0, "x"); }, true, 5},
      {"out of memory", [] { throw std::bad_alloc(); }, true, 7},
      {"other exception", [] { throw std::runtime_error("x"); }, true, 5},
      {"host operation", [] { throw host::HostError(424, "object required"); }, false, 424},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The Layers hook fails while the dialog loads and leaves it held; the ActiveDocument hook
    // fails with no dialog held, so nothing needs unloading afterwards.
    if (c.inLoadStep) fake->document->onLayers = c.fail;
    else fake->onActiveDocument = c.fail;
    EXPECT_EQ(Call("#START_DLG"), c.result);
    Settle();
    EXPECT_TRUE(DialogWindows().empty()) << "the show is skipped";
    // Both hooks are cleared before the unload and the next case, so each failure stays within its
    // own case.
    fake->document->onLayers = nullptr;
    fake->onActiveDocument = nullptr;
    if (c.inLoadStep) {
      // The dialog that failed to load is still held, so are the references.
      EXPECT_EQ(app, fake);
      EXPECT_EQ(fake->DocumentHeldElsewhere(), 1);
      EXPECT_EQ(Call("#UNLOAD_DLL"), 0);
    }
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(fake->DocumentHeldElsewhere(), 0);
  }
}

// Makes the calls through Dispatch, with the member looked up by name, here also in lower case,
// and the arguments packed as Variants.
TEST_F(Addin, LateBoundCallByName) {
  Ref<component::Dispatch> dispatch = addin.As<component::Dispatch>();
  ASSERT_TRUE(dispatch);
  EXPECT_EQ(component::GetMemberId(*dispatch, "appcommand"), 0x60030000);

  using component::Variant;
  Variant hostVar = Variant::FromObject(host::IID_AcadApplication, std::shared_ptr<host::AcadApplication>(fake));
  // ByRef refers to hostVar itself, so hostVar must outlive the call and shows afterwards what the
  // method wrote into it.
  Variant args[] = {Variant::ByRef(hostVar), Variant("#START_DLG"), Variant(std::int16_t{0})};
  EXPECT_EQ(component::CallMethod(*dispatch, "AppCommand", args).Int16(), 0);
  Settle();
  ASSERT_NE(TheDialog(), nullptr);
  EXPECT_EQ(hostVar.Object().object, fake);

  // The modal argument is left out, as a late-bound caller may do.
  Variant unload[] = {Variant::ByRef(hostVar), Variant("#UNLOAD_DLL")};
  EXPECT_EQ(component::CallMethod(*dispatch, "AppCommand", unload).Int16(), 0);
  Settle();
  EXPECT_TRUE(DialogWindows().empty());
  // The variable keeps its object type and holds a null object rather than turning into an empty
  // Variant; the assertion also guards the Object() call below.
  ASSERT_EQ(hostVar.Type(), component::VarType::Object);
  EXPECT_EQ(hostVar.Object().object, nullptr) << "the host's variable comes back empty";
  EXPECT_EQ(fake->DocumentHeldElsewhere(), 0);

  Variant wrong[] = {Variant(std::int32_t{1}), Variant("#START_DLG")};
  try {
    component::CallMethod(*dispatch, "AppCommand", wrong);
    ADD_FAILURE() << "a number accepted as the host application";
  } catch (const component::ComponentError& e) {
    EXPECT_EQ(e.Code(), component::hr::TypeMismatch) << e.what();
  }

  // One more than AppCommand's three parameters. The Variants are empty, so the expected code
  // shows that the count is what gets refused.
  Variant tooMany[] = {Variant(), Variant(), Variant(), Variant()};
  try {
    component::CallMethod(*dispatch, "AppCommand", tooMany);
    ADD_FAILURE() << "four arguments accepted";
  } catch (const component::ComponentError& e) {
    EXPECT_EQ(e.Code(), component::hr::BadParamCount) << e.what();
  }

  // The helper does the packing by reference itself, so an unload empties viaHelper just as it
  // emptied hostVar.
  std::shared_ptr<host::AcadApplication> viaHelper = fake;
  EXPECT_EQ(component::AppCommandByName(*dispatch, viaHelper, "#START_DLG", 0), 0);
  EXPECT_EQ(viaHelper, fake);
  EXPECT_EQ(component::AppCommandByName(*dispatch, viaHelper, "#UNLOAD_DLL", 0), 0);
  EXPECT_EQ(viaHelper, nullptr);
}

// The unload query is asked directly; unloading for real is tested with the
// component tests' own library.
TEST(AddinLifetime, UnloadQueryAnswersYesOnlyWhenNoObjectIsAlive) {
  // Works without the fixture, whose own add-in reference would keep the library in use
  // throughout.
  auto fake = std::make_shared<FakeApplication>();
  {
    // The only Application reference ends with this block while its dialog stays open, so from
    // there on the dialog alone keeps the library.
    Ref<_Application> addin = component::CreateAddin();
    EXPECT_FALSE(component::CanUnloadLibrary(ZUV_ADDIN_LIB)) << "an Application is alive";
    std::shared_ptr<host::AcadApplication> app = fake;
    std::string start = "#START_DLG";
    ASSERT_EQ(addin->AppCommand(app, start), 0);
  }
  // Released with its dialog open: the window stays and keeps working.
  Settle();
  QWidget* dialog = TheDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(component::CanUnloadLibrary(ZUV_ADDIN_LIB)) << "a dialog is loaded";
  EXPECT_EQ(component::FreeUnusedLibraries(), 0u);
  EXPECT_EQ(fake->DocumentHeldElsewhere(), 1) << "the open dialog still reads the drawing";

  QTest::keyClick(dialog, Qt::Key_Escape);  // unloads from inside its own handler
  // Settle would also send the deferred deletions; without them a window that awaits deletion can
  // be observed. Whether one is left is not fixed, hence the condition.
  QCoreApplication::processEvents();
  if (!DialogWindows().empty()) {
    EXPECT_FALSE(component::CanUnloadLibrary(ZUV_ADDIN_LIB)) << "a window awaits deletion";
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(DialogWindows().empty());
  EXPECT_TRUE(component::CanUnloadLibrary(ZUV_ADDIN_LIB));

  {
    // A class factory handed out, and a lock on it, keep the library too.
    Ref<component::Unknown> object = component::CreateObject(host::ProgId);
    EXPECT_FALSE(component::CanUnloadLibrary(ZUV_ADDIN_LIB));
  }
  using GetClassObject = component::HResult (*)(const component::Guid*, const component::Guid*, void**);
  // RTLD_NOLOAD gives a handle only if the library is already loaded, so this cannot load a second
  // copy.
  void* handle = dlopen(ZUV_ADDIN_LIB, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto getClassObject = reinterpret_cast<GetClassObject>(dlsym(handle, "DllGetClassObject"));
  ASSERT_NE(getClassObject, nullptr);
  Ref<component::ClassFactory> factory;
  ASSERT_EQ(getClassObject(&host::CLSID_Application, &component::ClassFactory::Iid, factory.put()),
            component::hr::Ok);
  EXPECT_FALSE(component::CanUnloadLibrary(ZUV_ADDIN_LIB)) << "a factory is held";
  ASSERT_EQ(factory->LockServer(true), component::hr::Ok);
  // The lock has to outlast the factory that took it, so the query must still answer no after this
  // release.
  factory.reset();
  EXPECT_FALSE(component::CanUnloadLibrary(ZUV_ADDIN_LIB)) << "the library is locked";
  ASSERT_EQ(getClassObject(&host::CLSID_Application, &component::ClassFactory::Iid, factory.put()),
            component::hr::Ok);
  // The lock count belongs to the library, not to one factory: a newly fetched factory undoes the
  // earlier lock, and a further unlock finds none left.
  EXPECT_EQ(factory->LockServer(false), component::hr::Ok);
  EXPECT_EQ(factory->LockServer(false), component::hr::Unexpected) << "unlock without a lock";
  factory.reset();
  EXPECT_TRUE(component::CanUnloadLibrary(ZUV_ADDIN_LIB));
  dlclose(handle);  // drops only the reference taken here
}

}  // namespace
}  // namespace zuv

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Set before QApplication is built, which picks its platform plugin from it. A value already in
  // the environment wins, so the tests can also run on a real display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Stands before the registration, which would otherwise write to the user's own registry, and
  // before qt, so that it is destroyed after it.
  zuv::test::TempConfigHome home;  // registry and settings of this run only
  QApplication qt(argc, argv);
  try {
    // The tests create the add-in by its registered identifier, so without this entry none of them
    // could start; a failure ends the program with 1.
    zuv::component::EnsureAddinRegistered(ZUV_ADDIN_LIB);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot register the add-in: %s\n", e.what());
    return 1;
  }
  return RUN_ALL_TESTS();
}
