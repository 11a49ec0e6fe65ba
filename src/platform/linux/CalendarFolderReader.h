#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>

#include "platform/FileEventSource.h"
#include "platform/linux/CalendarFileStamp.h"
#include "platform/linux/CalendarFolders.h"
#include "platform/linux/KeptCalendars.h"

namespace mivora {

// One calendar folder, kept read on a thread of its own: it lists the folder once, watches it
// (inotify; folders the system gives no watch for are listed every few seconds instead, and
// the file index keeps its watches first), and reads each of its calendar files once, smallest
// first, and again each time the watch sees it change. What it reads goes to the kept
// calendars. A folder on slow or hung storage holds back only its own thread: every folder
// has one. A folder missing so far is looked for every `kMissingFolderLook`, and so is one
// whose storage is judged waiting, which is not touched meanwhile: it is pending.
class CalendarFolderReader {
 public:
  // A larger calendar file is left out, said once in the failure log.
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{256} << 20;
  // How long a changed calendar must be left alone before it is read again.
  static constexpr std::chrono::milliseconds kSettleTime{400};
  // How many files read or forgotten give the free heap back to the system once the reader
  // rests.
  static constexpr std::size_t kTrimAfterChurn = 256;
  // How often a calendar folder missing so far is looked for (and, without inotify, listed).
  static constexpr std::chrono::milliseconds kMissingFolderLook{2000};

  struct Settings {
    // Tests: called on the reader's thread before each file is read.
    std::function<void(const std::filesystem::path&)> beforeRead;
    // The file watches shared with the program's other watchers; none: the process's.
    std::shared_ptr<WatchBudget> watches;
    // How often folders without a watch are listed.
    std::chrono::milliseconds lookEvery{3000};
  };

  CalendarFolderReader(CalendarFolders folders, std::size_t index, KeptCalendars& kept,
                       Settings settings);
  // Stops the watch, and the read under way within a line of the file; waits for its thread.
  ~CalendarFolderReader();
  CalendarFolderReader(const CalendarFolderReader&) = delete;
  CalendarFolderReader& operator=(const CalendarFolderReader&) = delete;

  // Asks the reader to stop without waiting for it: a read on storage that stopped answering
  // ends when the storage answers, and the reader with it.
  void stop();
  // Whether its thread has ended (after `stop`), so that ending it costs no wait.
  bool hasEnded() const { return ended_; }

  const std::filesystem::path& folder() const { return folders_.folders()[index_]; }
  // Whether the folder was listed once (or found missing, or its storage waiting): its files
  // are known, or all that can be known now.
  bool hasListed() const { return listed_; }
  // Whether the folder's storage is judged waiting (or failed): what it holds is not known
  // now and is not waited for; its events are still to come.
  bool pending() const { return pending_; }
  // Asks for the folder to be listed again; the ticket that `settledSince` takes.
  std::uint64_t askToList();
  // Whether the folder was listed since the ticket was given, and nothing of it is left to
  // read.
  bool settledSince(std::uint64_t ticket) const { return listedFor_ >= ticket && idle_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Queued {
    CalendarFileStamp stamp;
    bool firstRead = true;
    Clock::time_point due;
  };

  void run(std::stop_token stop);
  // Reads and follows the folder while it exists; returns once it is gone, or on a stop.
  void serve(std::stop_token stop);
  void openWatch();
  void closeWatch();
  // Sleeps until the timeout, a stop or a wake, without a watch to wait on.
  void sleep(std::chrono::milliseconds timeout, std::stop_token stop);
  void wake(bool stopping);
  void settle();

  // Lists the folder: forgets the files gone and has those changed read.
  void list(std::stop_token stop);
  // What the watch saw at `path`; whether the folder itself is gone.
  bool lookAt(const std::filesystem::path& path);
  // Looks at the calendar file and notes it, unless its storage waits.
  void noteLooked(const std::filesystem::path& file);
  // Notes the calendar file as it is now (none: gone).
  void note(const std::filesystem::path& file, const std::optional<CalendarFileStamp>& stamp);
  void enqueue(const std::filesystem::path& file, const CalendarFileStamp& stamp,
               const std::optional<KeptCalendars::LastRead>& last);
  void dequeue(const std::filesystem::path& file);
  // The next file to read: a changed one left alone long enough, else the smallest unread one.
  std::optional<std::pair<std::filesystem::path, CalendarFileStamp>> nextDue();
  std::optional<std::chrono::milliseconds> untilNextDue() const;
  // Reads `file`, queued with `queued`.
  void readOne(const std::filesystem::path& file, const CalendarFileStamp& queued,
               std::stop_token stop);
  // Queues `file` to be read again a little later: its look was not answered.
  void retryLater(const std::filesystem::path& file, const CalendarFileStamp& stamp);
  // What `path` holds; nothing when its storage waits (or the read was stopped).
  std::optional<KeptCalendars::Kept> read(const std::filesystem::path& path,
                                          const CalendarFileStamp& stamp, std::stop_token stop);

  const CalendarFolders folders_;
  const std::size_t index_;
  KeptCalendars& kept_;
  const Settings settings_;

  // The reader's thread only.
  std::map<std::filesystem::path, Queued> queued_;
  std::set<std::pair<std::uintmax_t, std::filesystem::path>> firstReads_;  // smallest first
  std::set<std::pair<Clock::time_point, std::filesystem::path>> rereads_;  // soonest first
  std::set<std::filesystem::path> toldUnreadable_;
  std::size_t churn_ = 0;  // files read or forgotten since the heap was last given back

  std::mutex wakeMutex_;
  std::condition_variable_any sleep_;
  std::unique_ptr<FileEventSource> source_;  // written under wakeMutex_; used by the thread
  bool woken_ = false;                       // guarded by wakeMutex_

  std::atomic<bool> listed_ = false;
  std::atomic<std::uint64_t> listAsked_ = 0;
  std::atomic<std::uint64_t> listedFor_ = 0;
  std::atomic<bool> idle_ = false;
  std::atomic<bool> pending_ = false;
  std::atomic<bool> ended_ = false;
  std::jthread thread_;
};

}  // namespace mivora
