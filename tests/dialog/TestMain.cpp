// The dialog tests run inside one QApplication on the offscreen platform
// unless a display platform is chosen explicitly (xvfb runs).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "DialogFixture.h"

namespace zuv::testing {
std::vector<std::string> Entries(const QComboBox* box) {
  std::vector<std::string> out;
  for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
  return out;
}
}  // namespace zuv::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt's file dialog keeps its history under the config folder: never the user's.
  QTemporaryDir configHome;
  if (!configHome.isValid()) return 1;
  setenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
