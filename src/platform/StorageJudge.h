#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"

namespace mivora {

// Judges storage (each mounted file system) by whether it answers, so that one mount that
// stopped answering (a network share gone away, a dying disk) never holds back the rest.
//
// Work on what may lie on such storage (listing a folder, reading a file's first bytes) runs
// through `attempt`: on a thread of its own, waited for while it makes progress, up to the
// patience while it makes none. Storage is judged by a call, not by the whole work: work that
// tells of each call on the storage that returned (`callAnswered`) is waited for as long as
// none of its calls has been waiting for the patience, so a share that answers every call
// slowly is read whole, however many calls a folder takes. Work that has not ended by then is left to the kernel (its
// thread ends once the storage answers or goes away) and the storage holding the path is
// judged waiting: every later `attempt` on it is passed over at once, and `waits` says so (on
// the storage of the program's own state, which is never judged, the path alone is passed over
// until its work returns).
// The work left behind is the storage's look: once it returns, the storage answers again.
// Storage that answers with an error that tells it is unreachable (`isStorageFailure`: EIO,
// ENOTCONN, …) is judged not answering too, when a caller tells of it (`noteFailed`).
// A storage recorded as waiting by an earlier run (`noteWaiting`), one whose file a reader
// stalled on (`noteStalled`) and one that erred get a look of their own: one read of the thing
// that did not answer, made by a helper process (orvanta-storage-look), since a call on storage
// gone away may wait in the kernel where no signal reaches it, and a process with such a thread
// cannot end. While a look has not returned no other is started, so a storage that never
// answers costs one helper, however often it is asked about; one that errs is looked at again
// every `lookAgain`. One look runs per storage at a time: a call left waiting that returns while
// a helper looks has the helper look again at once, and the look tells whether it answers.
// A path is judged as the storage it reaches: the links on its way are followed (once, when
// work on it is left waiting, and kept), so a link in the home onto a share is judged as the
// share. The work runs on a few threads kept for it, at most `StorageWorkers::kMostThreads`:
// one left waiting is replaced, and work beyond them is passed over (`waits`).
// Any thread.
class StorageJudge {
 public:
  struct Options {
    // How long work that makes no progress (its thread asleep in the kernel) is waited for:
    // for work that tells of its calls, how long one call is waited for.
    std::chrono::milliseconds patience{5000};
    // How long work that keeps running (a slow disk, a busy machine) is waited for at most,
    // counted from the last call it told of.
    std::chrono::milliseconds longestWait{60000};
    // How long after a look that found the storage failing (or no helper to look with) the next
    // one starts.
    std::chrono::milliseconds lookAgain{30000};
    // How long `noteWaiting` waits for its look, so a storage that answers again is read at once.
    std::chrono::milliseconds lookGrace{500};
    // How long one who must answer at once (a search checking the paths it shows) waits for
    // work on storage that answers (`quickWait`); storage whose work took longer answers slowly
    // (`answersSlowly`).
    std::chrono::milliseconds quickWait{300};
    // A file this user's processes share, naming the storages judged waiting: a process started
    // meanwhile passes them over from its start (one look of its own each), rather than open
    // a file there, which may wait where no signal reaches it. None: this judge alone knows.
    std::optional<std::string> sharedRecord;
    // The program's own state folder: the storage holding it is never judged. Were it not
    // answering, the program's own state would wait with it, and a judgement of it (a share's
    // failure charged to the storage below it once the share was unmounted, or a share mounted
    // after the mount table was read) would pass the whole home over. None: any storage.
    std::optional<std::string> ownStateFolder;
  };

  enum class Answer {
    answered,  // the work ended within the wait
    waits,     // it did not, or its storage was already judged waiting: it was passed over
  };

  // A storage judged waiting: the mount point it is known by, the path a look reads, and
  // since when it has not answered.
  struct Waiting {
    std::string storage;
    std::string lookAt;
    Date since;
    friend bool operator==(const Waiting&, const Waiting&) = default;
  };

  // What the failure log names the judge by.
  static constexpr const char* kReportName = "storage";
  // The helper program's file name.
  static constexpr const char* kLookProgramName = "orvanta-storage-look";

  StorageJudge();
  explicit StorageJudge(Options options);
  ~StorageJudge();
  StorageJudge(const StorageJudge&) = delete;
  StorageJudge& operator=(const StorageJudge&) = delete;

  // The program's judge, made on first use and kept for the life of the process.
  static const std::shared_ptr<StorageJudge>& shared();

  // Runs `work`, which concerns `path`, where a wait can be abandoned. `work` must own all it
  // touches: it may run on after this returns. Passed over at once (`waits`) when the storage
  // holding `path` already waits. Called within an attempt's work, it runs `work` on the
  // calling thread, judged with the work around it.
  Answer attempt(std::string_view path, std::function<void()> work);

  // Tells that a call of the work running on this thread through `attempt` (an opening, a
  // listing's read, an entry's values) returned: its storage answers. Cheap (a clock read);
  // nothing on a thread that runs no attempt.
  static void callAnswered();

  // Whether the storage `path` (an absolute path) reaches, as far as known, is judged waiting.
  bool waits(std::string_view path) const;
  bool anyWaiting() const;
  // The storages judged waiting now.
  std::vector<Waiting> waiting() const;

  // Judges `storage` waiting since `since`, as an earlier run recorded it, and starts a look at
  // `lookAt`. Ignored when `storage` is no longer a mount point (its mount went away), or when
  // it was found answering after `since`.
  void noteWaiting(const std::string& storage, const std::string& lookAt, Date since);
  // Takes over the storages this user's processes recorded waiting (`Options::sharedRecord`)
  // as `noteWaiting` does each: a run started meanwhile passes them over too.
  void noteRecorded();
  // Judges the storage `path` reaches (`findStorage`) waiting from now (a reader stuck on a file
  // of it), and starts a look at `path` unless one is under way.
  void noteStalled(std::string_view path);

  // Judges the storage `path` reaches (`findStorage`) not answering when `error`, met on `path`,
  // tells that it cannot be reached (`isStorageFailure`): said once in the failure log, passed over as
  // storage that waits is, and looked at again every `lookAgain` until it answers. Whether it
  // was judged so.
  bool noteFailed(std::string_view path, int error);
  // Whether `error`, from a call on a file or folder, tells that its storage cannot be reached
  // (a share whose server failed or went away, a disk failing) rather than anything about
  // the file or folder itself.
  static bool isStorageFailure(int error);
  // The storage (a path on it, for `noteFailed`) that `error`, met by a call on `path`, tells is
  // failing, as the crawl judges it: an error that tells the storage cannot be reached, or an
  // input-output error on the mount's root; after one deeper down (maybe one damaged file of a
  // disk that otherwise answers) the root is asked, and judged by its own answer. Nothing when
  // the error tells only of the file (it is gone, not a folder, not allowed…). Asks the
  // storage: call it where the call that failed was made, within the work of an `attempt`.
  static std::optional<std::string> failingStorageAt(std::string_view path, int error);

  // How long one who must answer at once waits for work on storage (`Options::quickWait`).
  std::chrono::milliseconds quickWait() const { return options_.quickWait; }
  // Tells whether work on `storage` (a mount point, as `storageOf` names it) for one who must
  // answer at once ended within `quickWait`. Storage whose work did not answers slowly: such
  // callers do not wait on it (they answer by name and read it after), in every part of the
  // process, until work on it ends within `quickWait` again. Storage judged waiting is passed
  // over by everyone, slowly answering or not: tell it as ended in time.
  void noteQuickAnswer(const std::string& storage, bool inTime);
  // Whether `storage` (a mount point) answers slowly, as `noteQuickAnswer` told.
  bool answersSlowly(const std::string& storage) const;

  // Whether a storage judged waiting was found answering since the last call.
  bool takeAnswered();

  // The storage (a mount point) the absolute path `path` reaches, with the links on its way
  // that the judge followed before: asks no storage.
  std::string storageReached(std::string_view path) const;
  // The same once the links on the way of `path` were followed, each step asked of its storage
  // on a thread of the judge's while each call answers within `quickWait`; what did not answer
  // in time is placed by what was found so far. Never on the panel's main thread.
  std::string findStorage(std::string_view path);

  // The mount point that holds the absolute path `path` by its name, from the system's mount
  // table.
  static std::string storageOf(std::string_view path);
  // The same among the mount points `mounts` (as `mountTable` gave them), for callers that
  // ask about many paths at once.
  static std::string storageOf(std::string_view path, const std::vector<std::string>& mounts);
  // The mount points of the process's mount table (/proc/self/mountinfo), in its order.
  static std::vector<std::string> mountTable();

  // The helper, found as every helper program of Orvanta is (beside the running program, else
  // in its install prefix); nothing when it is not there.
  static std::optional<std::string> lookProgram();

 private:
  struct Storage {
    std::string lookAt;
    Date since;
    bool lookUnderWay = false;
  };
  struct Work;

  // Takes over the storages the shared record names that are still mounted.
  void readSharedRecord();
  // Adds `storage` to the shared record (judged waiting since `since`, looked at at `lookAt`),
  // or takes it out when `since` is nothing.
  void updateSharedRecord(const std::string& storage, const std::string& lookAt,
                          std::optional<Date> since);
  // Starts the look at `storage` through the helper, after `delay`.
  void startLook(const std::string& storage, const std::string& lookAt,
                 std::chrono::milliseconds delay = {});
  void answered(const std::string& storage, Date when);
  // Work left waiting on `storage` returned: it answers, unless a helper looks at it, which is
  // then woken to look at once; `StorageJudgeLink::mutex` held.
  void workReturned(const std::string& storage, Date when);
  // Work left waiting on `path`, on the program's own storage, returned.
  void pathReturned(const std::string& path);
  // Whether work on `path` or a folder above it was left waiting on the program's own storage
  // and has not returned; mutex_ held.
  bool leftWaitingAtOrAbove(std::string_view path) const;
  // The helper's look at `storage` found it answering; `StorageJudgeLink::mutex` held.
  void lookEnded(const std::string& storage);
  // The mount table, read again when older than kMountTableLife; mutex_ held.
  const std::vector<std::string>& currentMounts() const;
  // Whether `storage` holds the program's own state (`Options::ownStateFolder`).
  bool isOwnStorage(const std::string& storage) const;
  // Where `path` lies among the storages judged waiting; mutex_ held.
  const std::string* waitingStorageHolding(std::string_view path) const;
  // The mount point among `mounts` that holds `path`.
  static std::string holderOf(std::string_view path, const std::vector<std::string>& mounts);
  // How long the mount table read for `waits` serves.
  static constexpr std::chrono::seconds kMountTableLife{2};

  const Options options_;
  std::mutex recordMutex_;  // one update of the shared record at a time
  mutable std::mutex mutex_;
  std::map<std::string, Storage> waiting_;     // guarded by mutex_; by mount point
  std::map<std::string, Date> lastAnswered_;   // guarded by mutex_; looks that returned
  std::set<std::string> slow_;                 // guarded by mutex_; storages answering slowly
  std::set<std::string> looking_;              // guarded by mutex_; storages a helper looks at
  // Paths on the program's own storage whose work was left waiting, and how many such works
  // have not returned; guarded by mutex_.
  std::map<std::string, int> leftWaiting_;
  bool answeredSinceAsked_ = false;            // guarded by mutex_
  std::condition_variable answeredChanged_;    // with mutex_: a storage answered
  // The mount table as last read, and when; guarded by mutex_.
  mutable std::vector<std::string> mounts_;
  mutable std::optional<std::chrono::steady_clock::time_point> mountsReadAt_;
  // Looks and abandoned work reach the judge through this while it lives.
  std::shared_ptr<struct StorageJudgeLink> link_;
  std::shared_ptr<class StorageWorkers> workers_;  // the threads work runs on
  std::shared_ptr<class StorageLooks> looks_;      // the helpers looking at storage
  std::shared_ptr<class StoragePlaces> places_;    // the links followed to place paths
};

}  // namespace mivora
