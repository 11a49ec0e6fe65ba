#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/files/FileCandidateProvider.h"
#include "core/runtime/Clock.h"
#include "model/TestSettings.h"
#include "platform/Paths.h"
#include "platform/StorageJudge.h"

namespace mivora::providertest {

namespace fs = std::filesystem;

// How long a test waits for something another thread should do at once; only a broken
// provider makes a test wait this long.
inline constexpr std::chrono::seconds kPatience{20};

// A home folder and a folder for the index database of one test, inside the test's home
// folder but with no hidden folder on the way, which would make everything unindexable.
struct ProviderHome {
  ProviderHome() {
    std::string pattern = (paths::home() / "provider-XXXXXX").string();
    folder = MivoraStore::canonical(mkdtemp(pattern.data()));
    home = folder / "home";
    database = folder / "index" / "mivora-index.sqlite";
    fs::create_directories(home);
  }
  ~ProviderHome() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  ProviderHome(const ProviderHome&) = delete;
  ProviderHome& operator=(const ProviderHome&) = delete;

  // Writes a file below the home folder, making its folders; returns its path.
  std::string write(const fs::path& relative, const std::string& contents = "text") const {
    const fs::path file = home / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return file.string();
  }
  std::string path(const fs::path& relative) const { return (home / relative).string(); }

  fs::path folder;
  fs::path home;
  fs::path database;
};

// Crawls for real, counting the crawls and remembering the store each went into. A held crawl
// waits until it is released or stopped; stopped while held it reports `kStoppedExtracted`.
class ScriptedCrawler {
 public:
  static constexpr int kStoppedExtracted = 777;

  FileCandidateProvider::Crawler crawler() {
    return [this](const FileIndexer& indexer, const std::vector<std::string>& roots,
                  const std::map<std::string, std::string>& sources, std::stop_token stop) {
      return crawl(indexer, roots, sources, std::move(stop));
    };
  }

  // The crawl with this number (the first is 1) waits when it begins.
  void hold(int crawl) {
    std::lock_guard lock(mutex_);
    held_.insert(crawl);
  }
  void release(int crawl) {
    std::lock_guard lock(mutex_);
    held_.erase(crawl);
    changed_.notify_all();
  }
  // True once the crawl with this number has begun.
  bool waitForCrawl(int crawl) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return calls_ >= crawl; });
  }
  int crawls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  const MivoraStore* storeOf(int crawl) const {
    std::lock_guard lock(mutex_);
    return stores_.at(static_cast<std::size_t>(crawl - 1));
  }
  bool wasStopped(int crawl) const {
    std::lock_guard lock(mutex_);
    return stopped_.contains(crawl);
  }

 private:
  FileIndexer::Result crawl(const FileIndexer& indexer, const std::vector<std::string>& roots,
                            const std::map<std::string, std::string>& sources,
                            std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const int call = ++calls_;
    stores_.push_back(&indexer.store());
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return !held_.contains(call); });
    if (held_.contains(call)) {
      stopped_.insert(call);
      return {.extracted = kStoppedExtracted, .cancelled = true};
    }
    lock.unlock();
    return indexer.crawl(roots, sources, stop);
  }

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  int calls_ = 0;                       // guarded by mutex_
  std::set<int> held_;                  // guarded by mutex_
  std::set<int> stopped_;               // guarded by mutex_
  std::vector<const MivoraStore*> stores_;  // guarded by mutex_
};

// Keeps the provider's delayed tasks until the test runs them, on the test's thread.
class HeldTasks {
 public:
  FileCandidateProvider::Deferral deferral() {
    return [this](std::chrono::milliseconds delay, std::function<void()> task) {
      std::lock_guard lock(mutex_);
      delays_.push_back(delay);
      tasks_.push_back(std::move(task));
    };
  }
  std::size_t held() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  std::vector<std::chrono::milliseconds> delays() const {
    std::lock_guard lock(mutex_);
    return delays_;
  }
  // Runs every task held so far, in the order they were deferred.
  void runAll() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;          // guarded by mutex_
  std::vector<std::chrono::milliseconds> delays_;     // guarded by mutex_
};

// Stands in for the file-system watcher: remembers what the provider asked to watch and lets the
// test deliver changes on its own thread.
class WatcherStandIn {
 public:
  explicit WatcherStandIn(bool makesWatcher = true) : makesWatcher_(makesWatcher) {}

  FileCandidateProvider::WatcherFactory factory() {
    return [this](const std::vector<std::string>& roots, const IndexPolicy&,
                  FileSystemWatcher::OnChange onChange,
                  FileSystemWatcher::OnOverflow onOverflow) -> std::unique_ptr<FileSystemWatcher> {
      std::lock_guard lock(mutex_);
      ++made_;
      roots_ = roots;
      onChange_ = std::move(onChange);
      onOverflow_ = std::move(onOverflow);
      if (!makesWatcher_) return nullptr;
      return std::make_unique<FileSystemWatcher>(std::unique_ptr<FileEventSource>(),
                                                 FileCandidateProvider::kWatcherLatencySeconds,
                                                 nullptr);
    };
  }
  void deliver(const std::vector<std::string>& paths) { onChange()(paths); }
  void loseChanges() { onOverflow()(); }
  int made() const {
    std::lock_guard lock(mutex_);
    return made_;
  }
  std::vector<std::string> roots() const {
    std::lock_guard lock(mutex_);
    return roots_;
  }

 private:
  FileSystemWatcher::OnChange onChange() const {
    std::lock_guard lock(mutex_);
    return onChange_;
  }
  FileSystemWatcher::OnOverflow onOverflow() const {
    std::lock_guard lock(mutex_);
    return onOverflow_;
  }

  const bool makesWatcher_;
  mutable std::mutex mutex_;
  int made_ = 0;                            // guarded by mutex_
  std::vector<std::string> roots_;          // guarded by mutex_
  FileSystemWatcher::OnChange onChange_;    // guarded by mutex_
  FileSystemWatcher::OnOverflow onOverflow_;  // guarded by mutex_
};

// Everything a provider of one test is built from.
struct ProviderRig {
  explicit ProviderRig(bool makesWatcher = true) : watcher(makesWatcher) {}

  FileCandidateProvider::Environment environment() {
    return {.clock = clock,
            .settings = settings,
            .home = place.home,
            .dataFolder = place.folder,
            .crawler = crawler.crawler(),
            .makeWatcher = watcher.factory(),
            .defer = tasks.deferral(),
            // A judge of its own: storage another test (or a busy machine) left judged waiting
            // in the program's judge would add a look at it to the tasks held here.
            .indexing = {.storage = judge}};
  }
  // The user's own index: settings-driven, with a database file.
  std::unique_ptr<FileCandidateProvider> provider(std::optional<IndexPolicy> policy = std::nullopt) {
    return std::make_unique<FileCandidateProvider>(std::nullopt, place.database, std::move(policy),
                                                   environment());
  }

  ProviderHome place;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date(std::chrono::hours(1)));
  std::shared_ptr<UserSettings> settings = settingsWith();
  ScriptedCrawler crawler;
  HeldTasks tasks;
  WatcherStandIn watcher;
  std::shared_ptr<StorageJudge> judge = std::make_shared<StorageJudge>();
};

}  // namespace mivora::providertest
