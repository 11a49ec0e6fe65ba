#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/localai/LocalAIStatus.h"

namespace mivora {

class MainLoop;
struct LocalAIServices;
class VizaRuntimeManager;
class VizaWorkerProtocol;
struct VizaModelConfiguration;

// Whether Local AI can be used right now, for the launcher, the status menu, the Search page
// and the install flow. Lives on the main thread: `status` is read and written there only. A
// check loads the preferred model through the runtime manager and asks the worker for its
// status, on the pool; a newer `refresh()` wins, the older check's result is dropped (its model
// load, once started, runs to its end). Every failure becomes one of a few fixed sentences;
// a raw error text is never shown.
class LocalAIHealth : public std::enable_shared_from_this<LocalAIHealth> {
 public:
  // What a refresh asks, in this order. Blocking; `loadAndVerify` runs on the pool, the rest
  // on the main thread (they only read settings and a few files).
  struct Checks {
    std::function<bool()> isEnabled;    // the Local AI switch
    std::function<bool()> isSupported;  // `PlatformSupport` for the preferred configuration
    std::function<bool()> isInstalled;  // the preferred model's files and the Python environment
    std::function<LocalAIStatus()> loadAndVerify;  // working, or notWorking with a sentence

    // Over the program's settings, installers, runtime manager and worker.
    static Checks live(const LocalAIServices& localAI);
  };
  using BackgroundRunner = std::function<void(std::function<void()>)>;

  static std::shared_ptr<LocalAIHealth> make(MainLoop& mainLoop, BackgroundRunner background,
                                             Checks checks);

  // --- Main thread ---
  const LocalAIStatus& status() const { return status_; }
  // Observers hear of every change (an equal value changes nothing).
  void setStatus(LocalAIStatus status);
  // Starts a new check, dropping the result of a running one. Off, unsupported and not
  // installed are settled at once; otherwise the status is `checking` until the check ends.
  void refresh();
  // Only while working: the status becomes notWorking(message). The launcher says "It stopped
  // while searching." after a rerank that failed or came back unranked.
  void reportFailure(std::string message);
  using ObserverId = std::uint64_t;
  ObserverId observe(std::function<void(const LocalAIStatus&)> changed);
  void stopObserving(ObserverId id);

  // --- Any thread ---
  // The check itself over the program's runtime manager and worker: loads the preferred model
  // (starting the worker when needed) and asks the worker whether it is loaded.
  static LocalAIStatus loadAndVerify(const LocalAIServices& localAI);
  // The same check over the given runtime manager and its worker, for `config`.
  static LocalAIStatus loadAndVerify(VizaRuntimeManager& manager, VizaWorkerProtocol& worker,
                                     const VizaModelConfiguration& config);
  // The preferred configuration's files and the Python environment are both installed.
  static bool isInstalled(const LocalAIServices& localAI);
  // The sentence for a failure of `ensureModelReady`: missing model files, a missing
  // Python runtime, or the load error's sentence for its text.
  static std::string describeFailure(bool modelNotInstalled, std::string_view description);
  // The sentence for the worker's load error; absent or empty → "The model didn't start.".
  static std::string describe(std::optional<std::string_view> loadError);

  static constexpr std::string_view kFilesMissing = "Its files are missing.";
  static constexpr std::string_view kRuntimeMissing = "Its Python runtime is missing.";
  static constexpr std::string_view kComponentMissing = "A component it needs is missing.";
  static constexpr std::string_view kGraphicsFailed =
      "This computer's graphics couldn't run the model.";
  static constexpr std::string_view kNotEnoughMemory =
      "There wasn't enough memory to load the model.";
  static constexpr std::string_view kFilesDamaged = "Its model files are damaged.";
  static constexpr std::string_view kDidNotStart = "The model didn't start.";
  static constexpr std::string_view kStoppedWhileSearching = "It stopped while searching.";

 private:
  LocalAIHealth(MainLoop& mainLoop, BackgroundRunner background, Checks checks);
  // The status a refresh settles without a check, if any.
  std::optional<LocalAIStatus> settledWithoutCheck() const;

  MainLoop& mainLoop_;
  BackgroundRunner background_;
  Checks checks_;
  LocalAIStatus status_ = LocalAIStatus::of(LocalAIStatus::State::checking);
  std::uint64_t generation_ = 0;  // of the latest refresh; an older check's result is dropped
  std::map<ObserverId, std::function<void(const LocalAIStatus&)>> observers_;
  ObserverId nextObserver_ = 1;
};

}  // namespace mivora
