// Second process for the settings store tests.
//   zuv_settings_helper write DIR PREFIX TAG COUNT
//       writes F_MAIN\PREFIX(i) = PREFIX-TAG-i and Shared = PREFIX-TAG for i < COUNT
//   zuv_settings_helper textform VALUE           prints the SINGLE and DOUBLE text forms
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "settings/SettingValue.h"
#include "settings/SettingsStore.h"

int main(int argc, char** argv) {
  using namespace zuv::settings;
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 6) {
      IniSettingsStore store(argv[2]);
      const std::string prefix = argv[3];
      const std::string tag = argv[4];
      const int count = std::atoi(argv[5]);
      for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        store.Write("ZUV_VENNRIK", "1", "F_MAIN\\" + prefix + "(" + n + ")", prefix + "-" + tag + "-" + n);
        store.Write("ZUV_VENNRIK", "1", "Shared", prefix + "-" + tag);
      }
      return 0;
    }
    if (mode == "textform" && argc == 3) {
      const double v = std::strtod(argv[2], nullptr);
      std::printf("%s %s\n", SettingValue(static_cast<float>(v)).TextForm().c_str(),
                  SettingValue(v).TextForm().c_str());
      return 0;
    }
    std::fprintf(stderr, "usage: zuv_settings_helper write DIR PREFIX TAG COUNT | textform VALUE\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zuv_settings_helper: %s\n", e.what());
    return 1;
  }
}
