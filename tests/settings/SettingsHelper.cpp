// Second process for the settings store tests.
//   zuv_settings_helper write DIR PREFIX TAG COUNT
//       writes F_MAIN\PREFIX(i) = PREFIX-TAG-i and Shared = PREFIX-TAG for i < COUNT
//   zuv_settings_helper textform VALUE           prints the SINGLE and DOUBLE text forms
//   zuv_settings_helper script DIR OP...         runs each OP on the store of DIR, section 1:
//       read:KEY prints the value (- when missing), write:KEY=VALUE prints ok or failed,
//       chmod:OCTAL changes the file's mode; the store's notices go to standard error
#include <sys/stat.h>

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
    if (mode == "script" && argc >= 3) {
      IniSettingsStore store(argv[2]);
      const std::string path = store.FilePath("ZUV_VENNRIK");
      for (int i = 3; i < argc; ++i) {
        const std::string op = argv[i];
        if (op.rfind("read:", 0) == 0) {
          std::printf("%s\n", store.Read("ZUV_VENNRIK", "1", op.substr(5), "-").c_str());
        } else if (op.rfind("write:", 0) == 0 && op.find('=') != std::string::npos) {
          const std::size_t eq = op.find('=');
          try {
            store.Write("ZUV_VENNRIK", "1", op.substr(6, eq - 6), op.substr(eq + 1));
            std::printf("ok\n");
          } catch (const std::exception&) {
            std::printf("failed\n");
          }
        } else if (op.rfind("chmod:", 0) == 0) {
          if (::chmod(path.c_str(), static_cast<mode_t>(std::strtol(op.c_str() + 6, nullptr, 8))) != 0) return 1;
        } else {
          return 2;
        }
        std::fflush(stdout);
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
