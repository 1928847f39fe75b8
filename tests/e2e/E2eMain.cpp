// The end-to-end tests start the real programs. Those that show windows need
// an X server: the test program runs itself again under xvfb-run, so every
// test gets a virtual display of its own, of a known size, and nothing shows
// on the user's desktop. Without xvfb-run an existing DISPLAY is used, and
// without either those tests skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
bool Listing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Listing(argc, argv) && !std::getenv("ZUV_E2E_XVFB")) {
    setenv("ZUV_E2E_XVFB", "1", 1);
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                               const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1280x1024x24")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    // xvfb-run is not installed: go on with whatever display there is.
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
