#include "core/store/FileSystemWatcher.h"

#include <algorithm>
#include <optional>

#include "core/model/ExclusionBelowRoots.h"

namespace mivora {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path.substr(path.rfind('/') + 1);
}

// A hidden folder or a default excluded folder name is never entered, wherever it lies.
bool hasEnteredName(const std::string& folderPath) {
  const std::string name(lastComponent(folderPath));
  return !name.starts_with('.') && !IndexPolicy::defaultExcludedFolderNames().contains(name);
}

// What arrived since the last delivery.
struct PendingBatch {
  std::vector<std::string> paths;
  bool overflowed = false;

  bool empty() const { return paths.empty() && !overflowed; }
  void add(FileEvents&& events) {
    paths.insert(paths.end(), std::make_move_iterator(events.paths.begin()),
                 std::make_move_iterator(events.paths.end()));
    overflowed = overflowed || events.overflowed;
  }
};

}  // namespace

// The folders the source hands its filter were reached from a root through folders that are not
// links, so the exclusion test resolves each root once rather than each folder's path.
FileSystemWatcher::FileSystemWatcher(const std::vector<std::string>& paths, double latencySeconds,
                                     OnChange onChange, OnOverflow onOverflow,
                                     const IndexPolicy& policy)
    : FileSystemWatcher(
          FileEventSource::open(paths,
                                [exclusion = ExclusionBelowRoots(paths, policy)](
                                    const std::string& folder) {
                                  return hasEnteredName(folder) && !exclusion.excludes(folder);
                                }),
          latencySeconds, std::move(onChange), std::move(onOverflow)) {}

FileSystemWatcher::FileSystemWatcher(std::unique_ptr<FileEventSource> source, double latencySeconds,
                                     OnChange onChange, OnOverflow onOverflow,
                                     SteadyNow steadyNow)
    : source_(std::move(source)),
      latency_(std::chrono::duration_cast<SteadyClock::duration>(
          std::chrono::duration<double>(std::max(latencySeconds, 0.0)))),
      onChange_(std::move(onChange)),
      onOverflow_(std::move(onOverflow)),
      steadyNow_(std::move(steadyNow)) {
  if (source_) thread_ = std::thread([this] { run(); });
}

FileSystemWatcher::~FileSystemWatcher() {
  if (!source_) return;
  stopping_ = true;
  source_->stop();
  thread_.join();
}

bool FileSystemWatcher::entersFolder(const std::string& folderPath, const IndexPolicy& policy) {
  return hasEnteredName(folderPath) && !policy.excludesAnyFormOf(folderPath);
}

// The first change after a quiet period (no delivery within the latency) goes out at once;
// changes that follow a delivery are gathered until the latency since it has passed.
void FileSystemWatcher::run() {
  std::optional<SteadyClock::time_point> lastDelivery;
  // While a batch is gathering: when it goes out.
  bool gathering = false;
  SteadyClock::time_point deadline;
  PendingBatch pending;
  while (true) {
    std::optional<std::chrono::milliseconds> timeout;
    if (gathering) {
      timeout = std::chrono::ceil<std::chrono::milliseconds>(
          std::max(deadline - steadyNow_(), SteadyClock::duration::zero()));
    }
    FileEvents events = source_->wait(timeout);
    if (stopping_) return;
    pending.add(std::move(events));
    if (pending.empty()) continue;
    const SteadyClock::time_point now = steadyNow_();
    if (!gathering) {
      const bool quiet = !lastDelivery || now - *lastDelivery >= latency_;
      deadline = quiet ? now : *lastDelivery + latency_;
      gathering = true;
    }
    if (now < deadline) continue;
    deliver(pending.paths, pending.overflowed);
    pending = {};
    lastDelivery = steadyNow_();
    gathering = false;
  }
}

void FileSystemWatcher::deliver(const std::vector<std::string>& paths, bool overflowed) {
  if (!paths.empty() && onChange_) onChange_(paths);
  if (overflowed && onOverflow_) onOverflow_();
}

}  // namespace mivora
