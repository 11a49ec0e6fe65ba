// How long each phase of a first install of Local AI takes, and how long the main thread is held
// at one time meanwhile. The install flow fetches a runtime archive and a model from a loopback
// server (the archive road) and sets them up with the real installers, worker, runtime manager
// and health state, driven as the Search page's install view drives it.
//
//   mivora_install_trace [--size fixture|compact] [--runs N]
//
// The main thread pumps a timed manual main loop every millisecond, as the program's event loop
// would; every task it runs and every call the "view" makes into the flow is timed, and the
// longest is the figure to hold under 50 ms. A phase's time runs from its first report to the
// next phase's (segments of one phase are added up: the model's files alternate between
// downloading and verifying); "health check" runs from `working` until the health state says
// working. HOME, the XDG folders and TMPDIR point into a temporary folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/FileSizeText.h"
#include "core/runtime/ThreadPool.h"
#include "TemporaryHome.h"
#include "core/shell/settings/VizaModelInstallViewModel.h"
#include "install/TimedMainLoop.h"
#include "localai/LoopbackLocalAI.h"

namespace mivora::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Phase = VizaModelInstallViewModel::Phase;
using Kind = Phase::Kind;
using Milliseconds = std::chrono::duration<double, std::milli>;

struct Options {
  std::string size = "fixture";
  int runs = 3;
};

std::string label(const Phase& phase) {
  switch (phase.kind) {
    case Kind::bootstrappingPython:
      switch (*phase.python) {
        case PythonEnvironmentProgress::downloadingRuntime:
          return "runtime download";
        case PythonEnvironmentProgress::creatingVirtualEnvironment:
          return "virtual environment";
        case PythonEnvironmentProgress::installingDependencies:
          return "requirements check";
        case PythonEnvironmentProgress::ready:
          return "runtime ready";
      }
      break;
    case Kind::installing:
      switch (phase.download->kind) {
        case ModelDownloadProgress::Kind::starting:
        case ModelDownloadProgress::Kind::downloading:
          return "model download";
        case ModelDownloadProgress::Kind::verifying:
          return "model verify";
        case ModelDownloadProgress::Kind::installed:
          return "model installed";
      }
      break;
    case Kind::testing:
      return "test (model load)";
    case Kind::working:
      return "health check";
    case Kind::notInstalled:
      return "until the first report";
    default:
      break;
  }
  return "ended: " + phase.text;
}

// Time per label, in the order the labels first came.
class PhaseTimes {
 public:
  void enter(const std::string& label, Clock::time_point at) {
    close(at);
    current_ = label;
    since_ = at;
  }
  void close(Clock::time_point at) {
    if (current_.empty()) return;
    totals(current_) += Milliseconds(at - since_).count();
    current_.clear();
  }
  const std::string& current() const { return current_; }
  const std::vector<std::pair<std::string, double>>& all() const { return totals_; }

 private:
  double& totals(const std::string& label) {
    for (auto& [name, milliseconds] : totals_) {
      if (name == label) return milliseconds;
    }
    return totals_.emplace_back(label, 0.0).second;
  }
  std::vector<std::pair<std::string, double>> totals_;
  std::string current_;
  Clock::time_point since_;
};

// Pumps the loop every millisecond until `done` holds or ten minutes passed.
bool pumpUntil(TimedMainLoop& loop, const std::function<bool()>& done) {
  const auto giveUp = Clock::now() + std::chrono::minutes(10);
  while (Clock::now() < giveUp) {
    loop.runPending();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void installOnce(int run, const fs::path& root, const Options& options) {
  localaitest::LoopbackLocalAI local(
      {.root = root, .fixtureTool = MIVORA_VIZA_FIXTURE_TOOL, .modelSize = options.size});
  TimedMainLoop loop;
  PhaseTimes times;
  std::string longestDuring = "the first calls";
  loop.setOnTask([&](TimedMainLoop::Duration took) {
    if (took == loop.longest()) longestDuring = times.current();
  });
  auto model = VizaModelInstallViewModel::make(local.flowServices(
      loop, [](std::function<void()> work) { ThreadPool::shared().submit(std::move(work)); }));
  model->setOnChange([&] { times.enter(label(model->phase()), Clock::now()); });

  const auto started = Clock::now();
  loop.measure([&] { model->refresh(local.config()); });
  loop.measure([&] { model->run(local.config(), /*reinstallRuntime=*/false); });
  const bool ended =
      pumpUntil(loop, [&] { return !model->isRunning() && model->phase().kind != Kind::testing; });
  const auto working = Clock::now();
  const bool checked = ended && pumpUntil(loop, [&] {
                         return local.health().status().state != LocalAIStatus::State::checking;
                       });
  const auto healthy = Clock::now();
  times.close(healthy);

  std::printf("run %d: %s model, %zu files, %s\n", run, options.size.c_str(),
              local.modelFiles().size(),
              fileSizeText(static_cast<std::uint64_t>(local.modelBytes())).c_str());
  for (const auto& [name, milliseconds] : times.all()) {
    std::printf("  %-22s %9.1f ms\n", name.c_str(), milliseconds);
  }
  const bool isWorking = model->phase().kind == Kind::working;
  std::printf("  %-22s %9.1f ms  (%s %s)\n", "run to its end",
              Milliseconds(working - started).count(),
              isWorking ? "working," : "NOT working:", model->phase().text.c_str());
  std::printf(
      "  %-22s %9.1f ms  (health %s)\n", "run to health", Milliseconds(healthy - started).count(),
      checked && local.health().status().state == LocalAIStatus::State::working ? "working"
                                                                                : "NOT working");
  std::printf("  main thread: %d tasks, longest %.2f ms (during %s)\n", loop.tasks(),
              Milliseconds(loop.longest()).count(), longestDuring.c_str());
}

constexpr const char* kUsage = "usage: mivora_install_trace [--size fixture|compact] [--runs N]\n";

// The options, or nothing after the usage was asked for; throws UsageError on any other
// argument.
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int index = 1; index < argc; ++index) {
    const std::string name = argv[index];
    if (name == "--help" || name == "-h") return std::nullopt;
    if (index + 1 == argc) throw UsageError(name == "--size" || name == "--runs"
                                                ? name + " needs a value"
                                                : "unknown argument " + name);
    if (name == "--size") {
      options.size = argv[++index];
    } else if (name == "--runs") {
      options.runs = std::max(1, std::atoi(argv[++index]));
    } else {
      throw UsageError("unknown argument " + name);
    }
  }
  return options;
}

}  // namespace
}  // namespace mivora::bench

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace mivora::bench;
  std::optional<Options> options;
  try {
    options = parse(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "mivora_install_trace: %s\n%s", error.what(), kUsage);
    return 2;
  }
  if (!options) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    const TemporaryHome home;
    if (!mivora::localaitest::LoopbackLocalAI::systemPythonCanServe()) {
      std::fprintf(stderr, "needs python3-venv and python3-numpy for /usr/bin/python3\n");
      return 77;
    }
    for (int run = 1; run <= options->runs; ++run) {
      const fs::path data = home.root() / ("run-" + std::to_string(run));
      fs::create_directories(data);
      installOnce(run, data, *options);
      fs::remove_all(data);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
