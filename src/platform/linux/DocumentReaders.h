#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/WorkerLauncher.h"

namespace mivora {

class DocumentReaderHelper;
class StorageJudge;

// The program's document readers: helper programs (orvanta-document-reader) that read the text
// of PDF, Word and RTF documents and draw the first pages of PDFs, each in a process of its
// own, so that a document that crashes a library, aborts it, or takes all memory or time costs
// that document alone, never the program.
//
// A helper is long-lived and serves document after document, one at a time; each caller
// reading at the same time gets a helper of its own (a crawl and a preview do not wait for one
// another), and up to `kIdleHelpers` stay started between reads (one found ended, killed
// meanwhile, is reaped and not lent). A helper reads one document under an address-space limit
// and a processor-time limit.
//
// A document is held to have failed only for what it does to its helper: a crash or an abort
// while reading it, its memory or processor-time limit, an error the helper could not get
// past, an answer that is no answer. That document then gives nothing, the failure is one line
// in the failure log ("document reader: …", naming the file and how it failed, never what it
// holds), the same unchanged file (path, size, modification time) is not handed to a helper
// again in this process (after a failed drawing, only to be drawn: its text may still be
// read), and the next document starts a new helper.
//
// Anything else is not the document's doing, and leaves it unread rather than failed (`unread`):
// a helper ended by a signal from outside (SIGKILL, SIGTERM, …) or stopped is replaced, and the
// document may be read again at once (`interrupted`); a helper that gets on with it slowly (it
// keeps gaining processor time on a busy machine) is waited for, and only one that makes no
// progress for a whole patience (waiting on the file's storage, or given no processor time) or
// outlasts the longest wait is ended, its document left for a later read. When no helper can
// be started (the program is missing, ends at once, or does not greet in this program's
// version), documents are left unread, the failure log says so once, and no helper is started
// again until `startBackoff` has passed. Any thread.
//
// A helper that made no progress while it waited in the kernel (asleep or in uninterruptible
// sleep, with no processor time gained: a read from storage that stopped answering, such as a
// network mount gone away) leaves its document waiting on its storage: the file (path, size,
// modification time) is remembered so, with the failure log told once, and is not handed to a
// helper again until it changes or `storageRetry` has passed. Such a helper often cannot be
// killed until its storage answers: it is left to the kernel, counted once, kept aside and
// reaped once it ends, and no other helper reads its file meanwhile.
class DocumentReaders {
 public:
  // What one document may cost a helper.
  struct Limits {
    // The helper's whole address space: its code, poppler's tables, the document's bytes (a PDF
    // or Word document of up to 64 MB is read whole) and what reading it takes.
    std::size_t addressSpaceBytes = std::size_t{512} << 20;
    // Processor time for a document's text (opening it and reading its pages) and for drawing a
    // first page; an ordinary document takes a small part of a second.
    std::chrono::seconds textProcessorTime{10};
    std::chrono::seconds imageProcessorTime{5};
    // How long the program waits for a helper that gains no processor time before it ends it:
    // a helper that stalls (a file on a hung network mount) or is stopped spends none. One that
    // gained some in that time is waited for as long again, up to `longestWait`: its processor
    // time limit ends it if the document is at fault.
    std::chrono::seconds textPatience{60};
    std::chrono::seconds imagePatience{30};
    std::chrono::seconds longestWait{600};
    // How long a starting helper that gains no processor time (and is not ready to run) is
    // waited for before it counts as not starting; one that does is waited for as long again,
    // up to `longestWait`: beside a full parallel test run a start took more than 10 s.
    std::chrono::seconds startPatience{10};
    // After a helper could not start, how long no other is started (documents are left unread
    // meanwhile, to be read once one starts).
    std::chrono::seconds startBackoff{300};
    // How long a file whose storage did not answer is left before it is read again.
    std::chrono::seconds storageRetry{86400};
  };

  struct Options {
    // The helper program; none: it was not found, and documents are not read.
    std::optional<std::filesystem::path> program;
    // When given, where the helper program is looked for at every start tried (`program` is
    // not used): one put back while the program runs is found at the next try.
    std::function<std::optional<std::filesystem::path>()> findProgram;
    Limits limits;
    std::shared_ptr<WorkerLauncher> launcher;
    // When given, consulted before a file is looked at (a file on storage it judges waiting is
    // left waiting, no helper started), and told of a helper that stalled on a file's storage.
    std::shared_ptr<StorageJudge> storage;
  };

  // Helpers kept started between reads.
  static constexpr std::size_t kIdleHelpers = 2;
  // Unchanged files remembered as failed in this process, the oldest forgotten first.
  static constexpr std::size_t kRememberedFailures = 4096;
  // The helper program's file name.
  static constexpr const char* kProgramName = "orvanta-document-reader";
  // What the failure log names the helpers by.
  static constexpr const char* kReportName = "document reader";

  explicit DocumentReaders(Options options);
  ~DocumentReaders();
  DocumentReaders(const DocumentReaders&) = delete;
  DocumentReaders& operator=(const DocumentReaders&) = delete;

  // The program's readers: the helper found by `installedProgram`, the limits above. Made on
  // first use and kept for the life of the process; the helpers end when the program does
  // (their input closes).
  static DocumentReaders& shared();
  // The helper beside the running program (the build folder), else in the program's install
  // prefix (`<prefix>/libexec/orvanta/` for `<prefix>/bin/orvanta`, then the configured prefix);
  // nothing when none of them is an executable file.
  static std::optional<std::filesystem::path> installedProgram();

  // A picture is drawn like a first page (its processor time and patience), but is told as a
  // picture in the failure log.
  enum class Purpose { text, image, picture };

  // How a reading went.
  enum class Outcome {
    reading,      // every request so far was answered
    failed,       // the document made its helper fail (now, or earlier in this process)
    interrupted,  // the helper was ended or stopped from outside, or the caller's work was
                  // stopped (`WorkStop`): a new one may read it now
    stalled,      // the helper made no progress, or outlasted the longest wait: read it later
    unavailable,  // no helper could be started: read it once one starts
    waitingOnStorage,  // its storage did not answer (now, or lately): read it when it changes,
                       // or once `storageRetry` has passed
  };

  // One document, read on one helper: requests go one at a time, on the caller's thread. The
  // helper goes back to the readers when the reading ends, unless it failed.
  class Reading {
   public:
    Reading(Reading&&) noexcept;
    Reading& operator=(Reading&&) noexcept;
    ~Reading();

    // The helper's answer to the request (a frame of `DocumentReaderWire.h`); nothing once the
    // reading is no longer `reading`. When the calling thread's work is stopped
    // (`WorkStop::current()`) before or while the helper answers, the helper is ended and the
    // reading is `interrupted`, without a word in the failure log.
    std::optional<std::string> ask(const std::string& request);
    Outcome outcome() const { return outcome_; }
    // Whether a helper failed on this document (now, or earlier in this process while the file
    // was as it is).
    bool failed() const { return outcome_ == Outcome::failed; }
    // Whether the document is left unread for a cause not its own.
    bool unread() const {
      return outcome_ == Outcome::interrupted || outcome_ == Outcome::stalled ||
             outcome_ == Outcome::unavailable || outcome_ == Outcome::waitingOnStorage;
    }
    // Whether the document is left unread because its storage did not answer.
    bool waitingOnStorage() const { return outcome_ == Outcome::waitingOnStorage; }
    // Whoever reads the document again at once after an `interrupted` reading says so: the
    // failure log then tells of it only should that reading leave it unread too.
    void readAgain() { untold_.reset(); }
    // Processor seconds the document may take, for the request that names it.
    std::uint32_t processorSeconds() const;
    // The document's path.
    const std::filesystem::path& path() const { return path_; }

   private:
    friend class DocumentReaders;
    struct FileIdentity {
      std::string path;
      std::uint64_t size = 0;
      std::int64_t modifiedNanoseconds = 0;
      auto operator<=>(const FileIdentity&) const = default;
    };
    Reading(DocumentReaders& readers, std::filesystem::path path, FileIdentity identity,
            Purpose purpose);
    // Whether a helper is there to ask; lends one on the first request.
    bool hasHelper();
    // The deadline to go on waiting until, when the helper progressed since the last one.
    std::optional<std::chrono::steady_clock::time_point> laterDeadline();
    // Judges a helper that gave no answer: the document's failure, or a cause not its own.
    void judge();
    void fail(const std::string& how);
    void leaveUnread(Outcome outcome, const std::string& how);
    // The caller stopped the work: the helper goes back when it was not asked, else it ends.
    void endStopped(bool helperAsked);

    DocumentReaders* readers_;
    std::filesystem::path path_;
    FileIdentity identity_;
    Purpose purpose_;
    Outcome outcome_ = Outcome::reading;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::steady_clock::time_point longestDeadline_;
    // The helper's processor time at the last deadline, and whether it was stopped then.
    std::chrono::nanoseconds processorTime_{0};
    bool stoppedAtDeadline_ = false;
    std::unique_ptr<DocumentReaderHelper> helper_;
    bool started_ = false;  // a helper was asked for
    // Whether the helper was waiting in the kernel at the last deadline.
    bool waitingAtDeadline_ = false;
    // Why an interrupted reading left the document unread, told when the reading goes unless
    // it is read again at once (`readAgain`); a reading moved from holds none.
    std::unique_ptr<std::string> untold_;
  };

  // Starts reading the document at `path` for `purpose`; nothing when it is not a regular file
  // (a symbolic link is not followed) or cannot be looked at.
  std::optional<Reading> read(const std::filesystem::path& path, Purpose purpose);

  // Ends the helpers kept between reads and reaps them, so that what they cost counts among
  // this process's children (`getrusage(RUSAGE_CHILDREN)`); the next read starts a new one.
  // For a program that reports its cost before it ends (the probe's crawl).
  void endIdleHelpers();

  // Helpers started so far, starts attempted (those that failed too), the documents helpers
  // failed on, and those left unread for a cause not their own; for tests and benchmarks.
  int helpersStarted() const;
  int startsAttempted() const;
  int documentsFailed() const;
  int documentsUnread() const;
  // Helpers left to the kernel, stuck on a file whose storage did not answer, and how many of
  // them have not ended yet.
  int helpersLeftStuck() const;
  int helpersStuckNow();

 private:
  using FileIdentity = Reading::FileIdentity;

  // A running helper: an idle one that still runs, else a new one; nothing when none could be
  // started, now or within the back-off of the last failed start.
  std::unique_ptr<DocumentReaderHelper> lendHelper();
  std::unique_ptr<DocumentReaderHelper> idleHelper();
  // A new helper; nothing when it could not start, or when the back-off after the last failed
  // start has not passed (nothing is attempted then).
  std::unique_ptr<DocumentReaderHelper> startHelper();
  // Counts a document left unread and, when `how` says why, writes its line in the failure log.
  void noteUnread(const FileIdentity& identity, Purpose purpose, const std::string& how);
  // Writes the line of a document left unread in the failure log.
  void tellUnread(const FileIdentity& identity, Purpose purpose, const std::string& how);
  void takeBack(std::unique_ptr<DocumentReaderHelper> helper);
  bool rememberedAsFailed(const FileIdentity& identity, Purpose purpose);
  // Remembers the file as failed for the purpose and writes its line in the failure log, once
  // per identity and purpose.
  void noteFailure(const FileIdentity& identity, Purpose purpose, const std::string& how);
  // Whether the file waits on its storage: remembered so within `storageRetry` as it is now, or
  // a helper left stuck on its path still has not ended.
  bool waitingOnStorage(const FileIdentity& identity);
  // Remembers the file as waiting on its storage and writes its line in the failure log, once
  // per identity; keeps the helper aside when it has not ended.
  void noteWaitingOnStorage(const FileIdentity& identity, Purpose purpose,
                            std::unique_ptr<DocumentReaderHelper> helper, const std::string& how);
  // Lets go of the helpers left stuck that have ended; mutex_ held.
  void reapStuckLocked(std::vector<std::unique_ptr<DocumentReaderHelper>>& ended);
  std::chrono::seconds processorTime(Purpose purpose) const;
  std::chrono::seconds patience(Purpose purpose) const;

  const Options options_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<DocumentReaderHelper>> idle_;  // guarded by mutex_
  // What each failed file failed to give: a text failure stands for drawings too.
  std::map<FileIdentity, Purpose> failures_;                 // guarded by mutex_
  std::deque<FileIdentity> failureOrder_;                     // guarded by mutex_; oldest first
  bool unavailableTold_ = false;                              // guarded by mutex_
  // No helper is started before this, after one could not start.
  std::optional<std::chrono::steady_clock::time_point> noStartUntil_;  // guarded by mutex_
  int started_ = 0;                                           // guarded by mutex_
  int attempted_ = 0;                                         // guarded by mutex_
  int failed_ = 0;                                            // guarded by mutex_
  int unread_ = 0;                                            // guarded by mutex_
  // Files whose storage did not answer, and since when; the oldest forgotten first.
  std::map<FileIdentity, std::chrono::steady_clock::time_point> waiting_;  // guarded by mutex_
  std::deque<FileIdentity> waitingOrder_;                     // guarded by mutex_
  // Helpers that did not end when killed, by the path they were reading.
  std::vector<std::pair<std::string, std::unique_ptr<DocumentReaderHelper>>> stuck_;  // mutex_
  int leftStuck_ = 0;                                         // guarded by mutex_
};

}  // namespace mivora
