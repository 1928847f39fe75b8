// Shared pieces of the dialog tests: scripted ports, an in-memory settings
// store and drawing, and access to the dialog's controls by name.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog/F_MAIN.h"
#include "host/M01_Declarations.h"
#include "platform/drawing/Drawing.h"
#include "settings/SettingsStore.h"
#include "settings/ZUV_REGISTRY.h"

namespace zuv::testing {

struct ShownMessage {
  std::string text;
  ports::MsgButtons buttons;
  ports::MsgIcon icon;
};

// Answers from a queue; an empty queue answers Ok for OK boxes, else Cancel.
class ScriptedMessages final : public ports::MessageBoxPort {
 public:
  ports::MsgAnswer Show(std::string_view text, ports::MsgButtons buttons,
                            ports::MsgIcon icon) override {
    shown.push_back({std::string(text), buttons, icon});
    if (onShow) onShow();
    if (answers.empty())
      return buttons == ports::MsgButtons::Ok ? ports::MsgAnswer::Ok
                                                  : ports::MsgAnswer::Cancel;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<ShownMessage> shown;
  std::deque<ports::MsgAnswer> answers;
  std::function<void()> onShow;
};

// What the file dialog component was given at one show.
struct FileDialogCall {
  bool save;
  std::string title, filter, fileName, initDir;
  int filterIndex, flags;
  bool cancelError;
};

// A common dialog that answers each show from a queue: a path, or nothing
// for a cancel.
class ScriptedCommonDialog final : public support::CommonDialog {
 public:
  void ShowOpen() override { Answer(false); }
  void ShowSave() override { Answer(true); }
  std::vector<FileDialogCall>* calls = nullptr;
  std::deque<std::optional<std::string>>* answers = nullptr;

 private:
  void Answer(bool save) {
    calls->push_back({save, DialogTitle, Filter, FileName, InitDir, FilterIndex, Flags, CancelError});
    std::optional<std::string> answer;
    if (!answers->empty()) {
      answer = answers->front();
      answers->pop_front();
    }
    if (!answer) {
      if (CancelError) throw support::CommonDialogCancel();
      return;
    }
    FileName = *answer;
  }
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_shared<settings::MemorySettingsStore>();
    settings::SetCurrentStore(store);
    zuv::OverwriteConfirmed = false;
    UseDrawing([](drawing::DrawingBuilder& b) {
      b.AddLayer("0");
      b.AddLayer("WALL");
      b.AddLayer("doors");
      b.AddBlock("*Model_Space");
      b.AddBlock("*Paper_Space");
      b.AddBlock("*U2");
      b.AddBlock("Door");
      b.AddBlock("chair");
    });
  }

  void TearDown() override {
    if (dialog) dialog->Unload();
    dialog.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog::F_MAIN::LoadedCount(), 0);
    zuv::CurrentDocument.reset();
    settings::SetCurrentStore(nullptr);
  }

  template <class F>
  void UseDrawing(F build) {
    drawing::DrawingBuilder builder;
    build(builder);
    zuv::CurrentDocument = builder.Build();
  }

  dialog::DialogPorts Ports() {
    dialog::DialogPorts ports;
    ports.messages = messages;
    ports.commonDialog = [this](QWidget*) -> std::unique_ptr<support::CommonDialog> {
      auto d = std::make_unique<ScriptedCommonDialog>();
      d->calls = &fileDialogCalls;
      d->answers = &fileDialogAnswers;
      return d;
    };
    return ports;
  }

  // A new dialog, loaded and hidden (FormVisible(true, false) loads it).
  dialog::F_MAIN& Loaded() {
    dialog = dialog::F_MAIN::Create(Ports());
    dialog->FormVisible(true, false);
    return *dialog;
  }

  template <class W = QWidget>
  W* Control(const char* name) const {
    W* w = dialog && dialog->Window() ? dialog->Window()->findChild<W*>(QLatin1String(name))
                                      : nullptr;
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // The stored text of a key in the current section, if any.
  std::optional<std::string> Stored(std::string_view key) const {
    return store->Find(settings::ApplicationName(), settings::CurrentSection(), key);
  }
  void Store(std::string_view key, std::string_view text) {
    store->Write(settings::ApplicationName(), settings::CurrentSection(), key, text);
  }

  std::shared_ptr<settings::MemorySettingsStore> store;
  std::shared_ptr<ScriptedMessages> messages = std::make_shared<ScriptedMessages>();
  std::vector<FileDialogCall> fileDialogCalls;
  std::deque<std::optional<std::string>> fileDialogAnswers;
  std::shared_ptr<dialog::F_MAIN> dialog;
};

std::vector<std::string> Entries(const QComboBox* box);

}  // namespace zuv::testing
