// The batch command run as a program by the tests: shell quoting, file
// texts, and a run with its own config folder and captured output.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zuv::test {

inline std::string Quote(const std::string& s) {
  std::string q(1, '\'');
  for (char c : s) {
    if (c == '\'') q.append("'\\''");
    else q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Result {
  int status;
  std::string out, err;
};

// Runs the program through the shell with XDG_CONFIG_HOME=dir/config, its
// output in dir/stdout and dir/stderr; `prefix` and `suffix` go before the
// program (shell settings) and after the arguments (redirections).
inline Result RunProgram(const std::string& program, const std::filesystem::path& dir,
                         const std::vector<std::string>& args, const std::string& prefix = "",
                         const std::string& suffix = "") {
  std::string cmd = prefix + "XDG_CONFIG_HOME=" + Quote((dir / "config").string()) + " exec " + Quote(program);
  for (const auto& a : args) {
    cmd.push_back(' ');
    cmd.append(Quote(a));
  }
  cmd += " >" + Quote((dir / "stdout").string()) + " 2>" + Quote((dir / "stderr").string()) + suffix;
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir / "stdout"), ReadFile(dir / "stderr")};
}

}  // namespace zuv::test
