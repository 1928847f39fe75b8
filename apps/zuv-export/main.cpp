// zuv-export: the export run as a batch command, on drawings read from DXF
// files. Same lines and messages as the dialog; messages go to standard
// error, one a line. Several drawings run in parallel, each into its own
// file in an output folder.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Batch.h"
#include "ZUV_Version.h"
#include "export/ExportRun.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"
#include "support/SortedList.h"
#include "support/Threads.h"

namespace {
namespace fs = std::filesystem;
using namespace zuv::batch;

constexpr const char* kUsageText =
    "usage: zuv-export DRAWING --type TYPE --output FILE [OPTION...]\n"
    "       zuv-export DRAWING... --type TYPE --output-dir DIR [OPTION...]\n"
    "       zuv-export DRAWING... --type TYPE --count [OPTION...]\n"
    "       zuv-export DRAWING --list-layers | --list-blocks\n"
    "       zuv-export --help | --version\n"
    "\n"
    "Writes X, Y and Z of the model-space entities of DXF drawings as lines of\n"
    "62 characters and CR LF, or as CSV.\n"
    "\n"
    "  --type TYPE        Blockreferenz, Kreis, Punkt or Text (any letter case)\n"
    "  --output FILE      the output file of one drawing; - writes to standard output\n"
    "  --output-dir DIR   NAME.txt (NAME.csv) in DIR for each drawing NAME.dxf\n"
    "  --layer PATTERN    layer filter (default *): * ? # [list] [!list] [a-z]\n"
    "  --block PATTERN    block name filter for block references (default *)\n"
    "  --format FORMAT    fixed (the default: 62-character lines) or csv\n"
    "                     (X,Y,Z,Elementtyp,Layer,BlockName with a header)\n"
    "  --count            print the number of entities an export would write;\n"
    "                     write nothing\n"
    "  --force            replace existing output files\n"
    "  --quiet            no progress line, no count or summary; failures still show\n"
    "  --list-layers      print the entries of the layer filter list\n"
    "  --list-blocks      print the entries of the block name filter list\n"
    "\n"
    "Drawings run in parallel on the cores the process may use. Each output file\n"
    "is written under a temporary name and renamed when complete.\n"
    "\n"
    "Exit status: 0 when every export was written, 1 when any export ended\n"
    "otherwise, 2 for a usage error or when any drawing cannot be read.\n";

// The optional members tell "not given" from "given", which the checks in Parse need. layer and
// block start with their defaults, so Parse cannot tell whether they were given, and a list option
// accepts them silently.
struct Options {
  std::vector<std::string> drawings;
  std::optional<std::string> type, output, outputDir, format;
  std::string layer = "*", block = "*";
  bool force = false, count = false, quiet = false, listLayers = false, listBlocks = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments in one pass, then checks how the options fit together. A repeated option
// keeps its last value, while drawings add up. Whether the drawings exist is not looked at here.
Options Parse(const std::vector<std::string_view>& args) {
  Options o;
  bool onlyDrawings = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (onlyDrawings) {
      o.drawings.emplace_back(a);
      continue;
    }
    std::optional<std::string_view> inlineValue;
    // Splits at the first equals sign: --layer=A=B gives --layer with the value A=B. The length
    // test leaves a bare -- whole, so it can end the options below.
    if (a.size() > 2 && a.substr(0, 2) == "--") {
      if (const auto eq = a.find('='); eq != std::string_view::npos) {
        inlineValue = a.substr(eq + 1);
        a = a.substr(0, eq);
      }
    }
    // Takes the text after the equals sign or else the next argument, moving i on so that the loop
    // does not read it again. The next argument is taken even if it begins with a dash, which
    // --output - relies on.
    const auto value = [&]() -> std::string {
      if (inlineValue) return std::string(*inlineValue);
      if (i + 1 >= args.size()) throw UsageError(std::string(a) + " needs a value");
      return std::string(args[++i]);
    };
    // For paths, where an empty text is refused. Filters use value() instead, as an empty one is
    // allowed there.
    const auto name = [&]() -> std::string {
      std::string v = value();
      if (v.empty()) throw UsageError(std::string(a) + " needs a name");
      return v;
    };
    // Refuses --force=no rather than switching the option on.
    const auto flag = [&] {
      if (inlineValue) throw UsageError(std::string(a) + " takes no value");
      return true;
    };
    if (a == "--type") o.type = value();
    else if (a == "--output") o.output = name();
    else if (a == "--output-dir") o.outputDir = name();
    else if (a == "--layer") o.layer = value();
    else if (a == "--block") o.block = value();
    else if (a == "--format") o.format = value();
    else if (a == "--force") o.force = flag();
    else if (a == "--count") o.count = flag();
    else if (a == "--quiet") o.quiet = flag();
    else if (a == "--list-layers") o.listLayers = flag();
    else if (a == "--list-blocks") o.listBlocks = flag();
    else if (a == "--" && !inlineValue) onlyDrawings = true;
    else if (a.size() > 1 && a[0] == '-' && a != "-") throw UsageError("unknown option " + std::string(a));
    else o.drawings.emplace_back(a);
  }
  if (o.drawings.empty()) throw UsageError("no drawing given");
  // Listing is settled and returned here, before the checks below that ask for --type and an
  // output.
  const bool listing = o.listLayers || o.listBlocks;
  if (o.listLayers && o.listBlocks) throw UsageError("--list-layers and --list-blocks exclude each other");
  if (listing) {
    if (o.type || o.output || o.outputDir || o.format || o.force || o.count)
      throw UsageError("a list option takes no export options");
    if (o.drawings.size() > 1) throw UsageError("a list option takes one drawing");
    return o;
  }
  if (!o.type) throw UsageError("--type is missing");
  // Checked before a drawing is loaded, so a misspelt type costs no reading time.
  if (zuv::exporting::ChosenClassName(*o.type).empty())
    throw UsageError("unknown element type " + *o.type + " (Blockreferenz, Kreis, Punkt or Text)");
  if (o.format && *o.format != "fixed" && *o.format != "csv")
    throw UsageError("unknown format " + *o.format + " (fixed or csv)");
  if (o.output && o.outputDir) throw UsageError("--output and --output-dir exclude each other");
  // Counting needs no output, but the rules on either side of this one hold for it too.
  if (!o.count && !o.output && !o.outputDir) throw UsageError("--output or --output-dir is missing");
  if (o.output && o.drawings.size() > 1)
    throw UsageError("several drawings need --output-dir, not --output");
  return o;
}

// Standard output failed (a full disk, a closed descriptor): the message,
// and status 1 unless the status is worse already.
int CheckStdout(int status) {
  // Cleared because the stream may carry an error from an earlier write while this flush succeeds;
  // an unrelated old errno would then be printed as the reason.
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  const int error = errno;
  std::fprintf(stderr, "zuv-export: cannot write to standard output%s%s\n", error ? ": " : "",
               error ? std::strerror(error) : "");
  // A status of 2 stays 2, and 0 becomes 1.
  return std::max(status, kNotDone);
}

// Loads the drawing without the class and layer choice that RunJob makes, so the lists are not
// narrowed. Warnings go to standard error, which keeps standard output to the entries, one a line.
int ListEntries(const std::string& file, bool blocks) {
  std::shared_ptr<zuv::drawing::Drawing> doc;
  try {
    doc = zuv::drawing::LoadDxf(file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zuv-export: %s\n", e.what());
    return kUnreadable;
  }
  for (const zuv::drawing::LoadWarning& w : doc->Warnings())
    std::fprintf(stderr, "zuv-export: warning: %s: %s\n", file.c_str(), w.message.c_str());
  std::vector<std::string> entries{"*"};
  auto items = blocks ? doc->Blocks() : doc->Layers();
  while (const zuv::host::AcadNamedObject* item = items->Next()) {
    const std::string_view name = item->Name();
    // Names with a leading asterisk belong to the blocks DXF keeps for itself, such as
    // *Model_Space and the anonymous ones. Layers are not filtered this way.
    if (blocks && !name.empty() && name[0] == '*') continue;
    entries.emplace_back(name);
  }
  for (const std::string& entry : zuv::support::SortedList(std::move(entries))) {
    std::fwrite(entry.data(), 1, entry.size(), stdout);
    std::fputc('\n', stdout);
  }
  return CheckStdout(kDone);
}

// The progress line, redrawn in place on a terminal.
class ProgressLine {
 public:
  ProgressLine(bool shown, std::size_t total) : shown_(shown), total_(total) {}
  // The rate is the average since construction: 50,000,000 bytes after 4 seconds show as 12.5
  // MB/s. RunAll adds a drawing's bytes when its job ends, so the figure moves in steps. The
  // counters are read one by one and may briefly disagree.
  void Draw(const Progress& p) {
    if (!shown_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double mb = static_cast<double>(p.bytesRead.load()) / 1e6;
    // The carriage return and the erase sequence clear the old line first, so a shorter text
    // leaves no remains of a longer one.
    std::fprintf(stderr, "\r\033[K%zu/%zu drawings, %lld entities, %.1f MB/s", p.done.load(), total_,
                 static_cast<long long>(p.entities.load()), seconds > 0 ? mb / seconds : 0.0);
    std::fflush(stderr);
  }
  void Clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }

 private:
  bool shown_;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Lets the batch report put the drawing's name between the prefix and the text: "zuv-export: X"
// becomes "X", and Main adds the prefix again.
std::string WithoutPrefix(const std::string& message) {
  constexpr std::string_view prefix = "zuv-export: ";
  return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}

int Main(const std::vector<std::string_view>& args) {
  // Looked for before Parse, so that help and version work without a drawing or --type. After a
  // bare -- these words are drawing names.
  for (std::string_view a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsageText, stdout);
      return CheckStdout(kDone);
    }
    if (a == "--version") {
      std::printf("%s %s\n", zuv::version::ProductName, zuv::version::VersionText);
      return CheckStdout(kDone);
    }
  }
  Options o;
  try {
    o = Parse(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "zuv-export: %s\nTry 'zuv-export --help'.\n", e.what());
    return kUnreadable;
  }
  if (o.listLayers || o.listBlocks) return ListEntries(o.drawings.front(), o.listBlocks);

  ExportSettings settings;
  settings.type = *o.type;
  settings.layer = o.layer;
  settings.block = o.block;
  // An absent format compares unequal to "csv" and so gives the fixed form; Parse has refused
  // other spellings.
  settings.format = o.format == "csv" ? Format::Csv : Format::Fixed;
  settings.force = o.force;
  settings.count = o.count;

  // The outputs are settled, and two drawings of one name refused, before
  // anything is written.
  std::vector<Job> jobs;
  // The key is the file name alone, as the outputs share one folder: a/plan.dxf and b/plan.dxf
  // would both become plan.txt. Naming one drawing twice is refused for the same reason.
  std::map<fs::path, std::string> outputs;
  for (const std::string& d : o.drawings) {
    Job job{d, o.output.value_or("")};
    if (o.outputDir) {
      const fs::path out = OutputFileFor(d, *o.outputDir, settings.format);
      const auto [it, added] = outputs.emplace(out.filename(), d);
      if (!added) {
        std::fprintf(stderr, "zuv-export: %s and %s would both write %s\nTry 'zuv-export --help'.\n",
                     it->second.c_str(), d.c_str(), out.string().c_str());
        return kUnreadable;
      }
      job.output = out.string();
    }
    // Jobs keep the order of o.drawings and RunAll keeps the order of jobs, so one index serves
    // drawings, jobs and results below.
    jobs.push_back(std::move(job));
  }
  if (o.outputDir && !o.count) {
    std::error_code ec;
    // A folder that exists already is not an error here.
    fs::create_directories(*o.outputDir, ec);
    if (ec || !fs::is_directory(*o.outputDir)) {
      std::fprintf(stderr, "zuv-export: cannot make the output folder %s: %s\n", o.outputDir->c_str(),
                   ec ? ec.message().c_str() : "not a folder");
      return kNotDone;
    }
  }

  // One drawing into one file (or standard output): the messages as the
  // dialog shows them, no summary.
  const bool batch = o.outputDir.has_value() || jobs.size() > 1;
  Progress progress;
  ProgressLine line(batch && !o.quiet && ::isatty(STDERR_FILENO), jobs.size());
  line.Draw(progress);
  // The ending signals wait for this thread (the workers inherit the mask),
  // which removes the temporary files before the signal ends the process.
  // SIGUSR1 tells it that the jobs are done.
  sigset_t waited;
  sigemptyset(&waited);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) sigaddset(&waited, sig);
  sigset_t previous;
  // Must come before std::async. A thread started earlier would not have these signals blocked,
  // and one delivered there could end the process before the temporary files are removed.
  pthread_sigmask(SIG_BLOCK, &waited, &previous);
  const pthread_t mainThread = pthread_self();
  // This flag ends the waiting loop; SIGUSR1 merely cuts the current wait short. A SIGUSR1 from
  // elsewhere just leads to another look at the flag.
  std::atomic<bool> finished{false};
  auto running = std::async(std::launch::async, [&] {
    // The destructor runs when RunAll returns and also when it throws, so the loop ends either
    // way.
    struct Done {
      std::atomic<bool>& finished;
      pthread_t thread;
      ~Done() {
        // Set before the signal is sent, so that the woken thread finds it true.
        finished = true;
        pthread_kill(thread, SIGUSR1);
      }
    } done{finished, mainThread};
    return RunAll(jobs, settings, zuv::support::UsableCores(), progress);
  });
  // 200,000,000 ns are 0.2 seconds, so the progress line is redrawn about five times a second.
  const timespec tick{0, 200'000'000};
  while (!finished) {
    // Gives the signal's number, or -1 when the time is up; the timeout falls through to the
    // redraw.
    const int sig = sigtimedwait(&waited, nullptr, &tick);
    if (sig == SIGUSR1 || (sig < 0 && errno == EINTR)) continue;
    if (sig > 0) {
      line.Clear();
      RemoveTemporaryFiles();
      std::fprintf(stderr, "zuv-export: stopped; files not complete were removed\n");
      // The raised signal stays pending while it is blocked, and restoring the mask delivers it
      // with its default action. The caller thus sees a process ended by that signal. Should it go
      // on regardless, _Exit gives the usual status, for example 130 for SIGINT (128 + 2).
      std::signal(sig, SIG_DFL);
      std::raise(sig);
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      std::_Exit(128 + sig);
    }
    line.Draw(progress);
  }
  // Waits for the lambda to finish, including its last SIGUSR1, and rethrows an exception from
  // RunAll.
  const std::vector<JobResult> results = running.get();
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, SIGUSR1);
  const timespec now{0, 0};
  // The loop may have seen the flag before SIGUSR1 arrived. Left pending, that signal would end
  // the process as soon as the mask is restored, so it is taken here; the zero timeout returns at
  // once when there is none.
  while (sigtimedwait(&wake, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  line.Clear();

  int status = kDone;
  std::int64_t entities = 0;
  std::size_t done = 0;
  std::vector<std::size_t> failed;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The worst status wins: 0, 2 and 1 give 2. Only finished drawings add to the entity sum.
    status = std::max(status, results[i].status);
    if (results[i].status == kDone) {
      ++done;
      entities += results[i].entities;
    } else {
      failed.push_back(i);
    }
  }
  for (std::size_t i = 0; i < results.size(); ++i)
    for (const std::string& w : results[i].warnings)
      std::fprintf(stderr, "zuv-export: warning: %s: %s\n", o.drawings[i].c_str(), w.c_str());

  if (settings.count) {
    // Failed drawings get no line and are missing from the total: with 12, a failure and 30, two
    // lines and "42 total" are printed.
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i].status != kDone) continue;
      if (jobs.size() == 1) std::printf("%lld\n", static_cast<long long>(results[i].entities));
      else std::printf("%lld %s\n", static_cast<long long>(results[i].entities), o.drawings[i].c_str());
    }
    if (jobs.size() > 1) std::printf("%lld total\n", static_cast<long long>(entities));
  }

  if (!batch) {
    // Not being a batch means exactly one job, so front() exists. --quiet hides the messages of a
    // success, not those of a failure.
    for (const std::string& m : results.front().messages)
      if (!(o.quiet && results.front().status == kDone)) std::fprintf(stderr, "%s\n", m.c_str());
    return CheckStdout(status);
  }
  // Stands outside the --quiet test, so failures are reported in any case, in the order of the
  // drawings.
  for (std::size_t i : failed) {
    const std::string& drawing = o.drawings[i];
    for (const std::string& m : results[i].messages) {
      const std::string text = WithoutPrefix(m);
      // The reader's messages name the file already.
      if (text.rfind(drawing + ":", 0) == 0) std::fprintf(stderr, "zuv-export: %s\n", text.c_str());
      else std::fprintf(stderr, "zuv-export: %s: %s\n", drawing.c_str(), text.c_str());
    }
  }
  if (!o.quiet) {
    std::fprintf(stderr, "zuv-export: %zu of %zu drawings done, %lld entities %s", done, jobs.size(),
                 static_cast<long long>(entities), settings.count ? "counted" : "written");
    if (!failed.empty()) std::fprintf(stderr, ", %zu failed", failed.size());
    std::fputc('\n', stderr);
  }
  // Counts may still sit in the stream's buffer, so the exit status is settled only after this
  // flush.
  return CheckStdout(status);
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program name. The views point into argv, which lasts as long as the process.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return Main(args);
}
