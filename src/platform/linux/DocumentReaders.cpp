#include "platform/linux/DocumentReaders.h"

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <utility>

#include "core/runtime/FailureReport.h"
#include "core/runtime/WorkStop.h"
#include "platform/StorageJudge.h"
#include "platform/linux/DocumentReaderHelper.h"
#include "platform/linux/HelperPrograms.h"
#include "platform/linux/ProcessProgress.h"
#include "platform/linux/documents/DocumentReaderService.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Failure = DocumentReaderHelper::Failure;

constexpr std::size_t kBytesPerMegabyte = std::size_t{1} << 20;

std::string signalName(int number) {
  const char* name = sigdescr_np(number);
  return "signal " + std::to_string(number) + (name ? std::string(", ") + name : std::string());
}

// A helper ended from outside as it started is started once more at once.
constexpr int kStartsAtOnce = 2;

std::optional<std::chrono::nanoseconds> processorTimeOf(int processId) {
  const std::optional<ProcessProgress> progress = ProcessProgress::of(processId);
  if (!progress) return std::nullopt;
  return progress->processorTime;
}

}  // namespace

DocumentReaders::DocumentReaders(Options options) : options_(std::move(options)) {}

DocumentReaders::~DocumentReaders() = default;

DocumentReaders& DocumentReaders::shared() {
  // Never destroyed: a helper may still be lent out while statics end, and the helpers end
  // with the program anyway, when their input closes.
  static DocumentReaders* const readers = new DocumentReaders(
      Options{.findProgram = installedProgram,
              .launcher = WorkerLauncher::shared(),
              .storage = StorageJudge::shared()});
  return *readers;
}

std::optional<fs::path> DocumentReaders::installedProgram() {
  return HelperPrograms::find(kProgramName);
}

std::optional<DocumentReaders::Reading> DocumentReaders::read(const fs::path& path,
                                                              Purpose purpose) {
  // Known not to answer: not even looked at, so no thread of the caller waits on it.
  if (options_.storage && options_.storage->waits(path.string())) {
    Reading reading(*this, path, FileIdentity{.path = path.string()}, purpose);
    reading.outcome_ = Outcome::waitingOnStorage;
    return reading;
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileIdentity identity{
      .path = path.string(),
      .size = static_cast<std::uint64_t>(info.st_size),
      .modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                             info.st_mtim.tv_nsec};
  Reading reading(*this, path, std::move(identity), purpose);
  if (rememberedAsFailed(reading.identity_, purpose)) {
    reading.outcome_ = Outcome::failed;
  } else if (waitingOnStorage(reading.identity_)) {
    reading.outcome_ = Outcome::waitingOnStorage;
  }
  return reading;
}

void DocumentReaders::endIdleHelpers() {
  std::vector<std::unique_ptr<DocumentReaderHelper>> ending;
  {
    std::lock_guard lock(mutex_);
    ending.swap(idle_);
  }
  for (const auto& helper : ending) helper->end();
}

int DocumentReaders::helpersStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

int DocumentReaders::startsAttempted() const {
  std::lock_guard lock(mutex_);
  return attempted_;
}

int DocumentReaders::documentsFailed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

int DocumentReaders::documentsUnread() const {
  std::lock_guard lock(mutex_);
  return unread_;
}

int DocumentReaders::helpersLeftStuck() const {
  std::lock_guard lock(mutex_);
  return leftStuck_;
}

int DocumentReaders::helpersStuckNow() {
  std::vector<std::unique_ptr<DocumentReaderHelper>> ended;  // let go of after the lock
  std::lock_guard lock(mutex_);
  reapStuckLocked(ended);
  return static_cast<int>(stuck_.size());
}

void DocumentReaders::reapStuckLocked(std::vector<std::unique_ptr<DocumentReaderHelper>>& ended) {
  std::erase_if(stuck_, [&ended](auto& stuck) {
    if (stuck.second->isRunning()) return false;
    ended.push_back(std::move(stuck.second));
    return true;
  });
}

bool DocumentReaders::waitingOnStorage(const FileIdentity& identity) {
  std::vector<std::unique_ptr<DocumentReaderHelper>> ended;  // let go of after the lock
  std::lock_guard lock(mutex_);
  reapStuckLocked(ended);
  // A file changed meanwhile is still not given to a second helper while one is stuck on it.
  if (std::ranges::any_of(stuck_, [&](const auto& stuck) { return stuck.first == identity.path; })) {
    return true;
  }
  // The judge of its storage says when it answers again.
  if (options_.storage) return false;
  const auto found = waiting_.find(identity);
  if (found == waiting_.end()) return false;
  if (Clock::now() - found->second < options_.limits.storageRetry) return true;
  waiting_.erase(found);  // tried again; its place in the order is dropped when it comes up
  return false;
}

void DocumentReaders::noteWaitingOnStorage(const FileIdentity& identity, Purpose purpose,
                                           std::unique_ptr<DocumentReaderHelper> helper,
                                           const std::string& how) {
  std::vector<std::unique_ptr<DocumentReaderHelper>> ended;  // let go of after the lock
  {
    std::lock_guard lock(mutex_);
    ++unread_;
    // Killed, it did not end: it waits in the kernel until its storage answers or goes. It
    // is kept here rather than handed to a reaper of its own, and reaped once it has ended.
    if (helper && helper->isRunning()) {
      stuck_.emplace_back(identity.path, std::move(helper));
      ++leftStuck_;
    }
    reapStuckLocked(ended);
    const auto [found, added] = waiting_.insert_or_assign(identity, Clock::now());
    if (!added) return;  // told already
    waitingOrder_.push_back(identity);
    if (waitingOrder_.size() > kRememberedFailures) {
      waiting_.erase(waitingOrder_.front());
      waitingOrder_.pop_front();
    }
  }
  const char* const what = purpose == Purpose::text      ? "did not read the contents of "
                           : purpose == Purpose::picture ? "did not draw the picture of "
                                                         : "did not draw the first page of ";
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(options_.limits.storageRetry);
  const std::string until =
      options_.storage ? "it is left unread until its storage answers"
                       : "it is left unread until it changes, or for " +
                             std::to_string(hours.count()) + " h";
  FailureReport::shared().note(kReportName, what + identity.path + ": " + how + "; " + until);
}

std::unique_ptr<DocumentReaderHelper> DocumentReaders::lendHelper() {
  if (std::unique_ptr<DocumentReaderHelper> helper = idleHelper()) return helper;
  return startHelper();
}

std::unique_ptr<DocumentReaderHelper> DocumentReaders::idleHelper() {
  std::vector<std::unique_ptr<DocumentReaderHelper>> ended;  // let go of after the lock
  std::lock_guard lock(mutex_);
  while (!idle_.empty()) {
    std::unique_ptr<DocumentReaderHelper> helper = std::move(idle_.back());
    idle_.pop_back();
    // One killed while it waited is reaped here, and never handed a document.
    if (helper->isRunning()) return helper;
    ended.push_back(std::move(helper));
  }
  return nullptr;
}

std::unique_ptr<DocumentReaderHelper> DocumentReaders::startHelper() {
  {
    std::lock_guard lock(mutex_);
    if (noStartUntil_ && Clock::now() < *noStartUntil_) return nullptr;
  }
  const std::optional<fs::path> program =
      options_.findProgram ? options_.findProgram() : options_.program;
  {
    std::lock_guard lock(mutex_);
    if (program) ++attempted_;
  }
  std::string problem = "the helper program " + std::string(kProgramName) +
                        " was found neither beside the program nor in its install folder";
  for (int attempt = 1; program && attempt <= kStartsAtOnce; ++attempt) {
    if (attempt > 1) {
      std::lock_guard lock(mutex_);
      ++attempted_;
    }
    auto started =
        DocumentReaderHelper::start(*options_.launcher, *program,
                                    options_.limits.addressSpaceBytes,
                                    options_.limits.startPatience,
                                    Clock::now() + options_.limits.longestWait);
    if (auto* helper = std::get_if<std::unique_ptr<DocumentReaderHelper>>(&started)) {
      std::lock_guard lock(mutex_);
      ++started_;
      noStartUntil_.reset();
      unavailableTold_ = false;  // should it fail again, that is told again
      return std::move(*helper);
    }
    const auto& failure = std::get<DocumentReaderHelper::StartFailure>(started);
    problem = failure.problem;
    if (!failure.endedFromOutside) break;
  }
  std::lock_guard lock(mutex_);
  noStartUntil_ = Clock::now() + options_.limits.startBackoff;
  if (!std::exchange(unavailableTold_, true)) {
    FailureReport::shared().note(
        kReportName, problem +
                         ": the text and first pages of PDF, Word and RTF documents are left "
                         "out for now (documents are found by their names, and read once a "
                         "reader starts; the next start is tried in " +
                         std::to_string(options_.limits.startBackoff.count()) + " s)");
  }
  return nullptr;
}

void DocumentReaders::takeBack(std::unique_ptr<DocumentReaderHelper> helper) {
  std::lock_guard lock(mutex_);
  if (idle_.size() < kIdleHelpers) idle_.push_back(std::move(helper));
  // Any other ends here, as its input closes.
}

bool DocumentReaders::rememberedAsFailed(const FileIdentity& identity, Purpose purpose) {
  std::lock_guard lock(mutex_);
  const auto found = failures_.find(identity);
  return found != failures_.end() && (found->second == Purpose::text || purpose != Purpose::text);
}

void DocumentReaders::noteFailure(const FileIdentity& identity, Purpose purpose,
                                  const std::string& how) {
  {
    std::lock_guard lock(mutex_);
    ++failed_;
    const auto [found, added] = failures_.emplace(identity, purpose);
    if (added) {
      failureOrder_.push_back(identity);
      if (failureOrder_.size() > kRememberedFailures) {
        failures_.erase(failureOrder_.front());
        failureOrder_.pop_front();
      }
    } else if (found->second == purpose || found->second == Purpose::text) {
      return;  // told already
    } else {
      found->second = Purpose::text;
    }
  }
  const char* const what = purpose == Purpose::text    ? "left out the contents of "
                           : purpose == Purpose::picture ? "left out the picture of "
                                                         : "left out the first page of ";
  FailureReport::shared().note(kReportName, what + identity.path + ": " + how);
}

void DocumentReaders::noteUnread(const FileIdentity& identity, Purpose purpose,
                                 const std::string& how) {
  {
    std::lock_guard lock(mutex_);
    ++unread_;
  }
  // Without a helper, the start's failure was told once for all documents.
  if (!how.empty()) tellUnread(identity, purpose, how);
}

void DocumentReaders::tellUnread(const FileIdentity& identity, Purpose purpose,
                                 const std::string& how) {
  const char* const what = purpose == Purpose::text    ? "did not read the contents of "
                           : purpose == Purpose::picture ? "did not draw the picture of "
                                                         : "did not draw the first page of ";
  FailureReport::shared().note(kReportName, what + identity.path + " this time, not for its own "
                                            "sake: " + how);
}

std::chrono::seconds DocumentReaders::processorTime(Purpose purpose) const {
  return purpose == Purpose::text ? options_.limits.textProcessorTime
                                  : options_.limits.imageProcessorTime;
}

std::chrono::seconds DocumentReaders::patience(Purpose purpose) const {
  return purpose == Purpose::text ? options_.limits.textPatience : options_.limits.imagePatience;
}

DocumentReaders::Reading::Reading(DocumentReaders& readers, fs::path path, FileIdentity identity,
                                  Purpose purpose)
    : readers_(&readers),
      path_(std::move(path)),
      identity_(std::move(identity)),
      purpose_(purpose),
      deadline_(Clock::now() + readers.patience(purpose)) {}

DocumentReaders::Reading::Reading(Reading&&) noexcept = default;
DocumentReaders::Reading& DocumentReaders::Reading::operator=(Reading&&) noexcept = default;

DocumentReaders::Reading::~Reading() {
  if (helper_ && outcome_ == Outcome::reading) readers_->takeBack(std::move(helper_));
  if (untold_) readers_->tellUnread(identity_, purpose_, *untold_);
}

std::uint32_t DocumentReaders::Reading::processorSeconds() const {
  return static_cast<std::uint32_t>(readers_->processorTime(purpose_).count());
}

std::optional<std::string> DocumentReaders::Reading::ask(const std::string& request) {
  if (outcome_ != Outcome::reading || !hasHelper()) return std::nullopt;
  const std::shared_ptr<WorkStop> stop = WorkStop::current();
  std::optional<std::string> answer;
  {
    // A stop meanwhile ends the helper; the ending is let go of before the helper can go back.
    DocumentReaderHelper* const helper = helper_.get();
    const WorkStop::Ending ending(stop, [helper] { helper->kill(); });
    if (!ending.registered()) {
      endStopped(/*helperAsked=*/false);
      return std::nullopt;
    }
    answer = helper_->ask(request, deadline_, [this] { return laterDeadline(); });
  }
  // A stop that came as the helper answered, before the ending was let go of, may have killed
  // it: lent again, it would fail the next document, which it never read.
  if (stop && stop->stopped()) {
    endStopped(/*helperAsked=*/true);
  } else if (!answer) {
    judge();
  }
  return answer;
}

bool DocumentReaders::Reading::hasHelper() {
  if (started_) return helper_ != nullptr;
  started_ = true;
  helper_ = readers_->lendHelper();
  if (!helper_) {
    leaveUnread(Outcome::unavailable, {});
    return false;
  }
  // The document's time counts from when a helper is ready for it.
  const Clock::time_point now = Clock::now();
  deadline_ = now + readers_->patience(purpose_);
  longestDeadline_ = now + readers_->options_.limits.longestWait;
  processorTime_ = processorTimeOf(helper_->processId()).value_or(std::chrono::nanoseconds(0));
  return true;
}

std::optional<Clock::time_point> DocumentReaders::Reading::laterDeadline() {
  const Clock::time_point now = Clock::now();
  const std::optional<ProcessProgress> progress = ProcessProgress::of(helper_->processId());
  stoppedAtDeadline_ = progress && progress->state == ProcessProgress::State::stopped;
  waitingAtDeadline_ = progress && progress->state == ProcessProgress::State::waiting;
  if (!progress || now >= longestDeadline_) return std::nullopt;
  const bool progressed = progress->processorTime > processorTime_;
  processorTime_ = progress->processorTime;
  if (!progressed) return std::nullopt;
  return std::min(now + readers_->patience(purpose_), longestDeadline_);
}

void DocumentReaders::Reading::judge() {
  const Failure failure = helper_->failure();
  const Limits& limits = readers_->options_.limits;
  switch (failure.kind) {
    case Failure::Kind::exited:
      if (failure.number == DocumentReaderService::kOutOfMemoryStatus) {
        fail("the reader ran out of memory on it (more than " +
             std::to_string(limits.addressSpaceBytes / kBytesPerMegabyte) + " MB)");
      } else if (failure.number == DocumentReaderService::kFailedStatus) {
        fail("the reader stopped on an error it could not get past");
      } else if (failure.number == 0) {
        // It ends so only when told to (its input closed), never on a document.
        leaveUnread(Outcome::interrupted, "the reader ended while reading it, as if told to");
      } else {
        fail("the reader ended on it (status " + std::to_string(failure.number) + ")");
      }
      return;
    case Failure::Kind::signalled:
      if (failure.number == SIGXCPU) {
        fail("the reader took more than " +
             std::to_string(readers_->processorTime(purpose_).count()) +
             " s of processor time on it");
      } else if (failure.number == SIGABRT) {
        fail("the reader aborted on it (" + signalName(failure.number) + ")");
      } else if (DocumentReaderHelper::isCrash(failure.number)) {
        fail("the reader crashed on it (" + signalName(failure.number) + ")");
      } else {
        leaveUnread(Outcome::interrupted, "the reader was ended from outside while reading it (" +
                                              signalName(failure.number) + ")");
      }
      return;
    case Failure::Kind::noAnswer:
      if (stoppedAtDeadline_) {
        leaveUnread(Outcome::interrupted, "the reader was stopped from outside while reading it");
      } else if (Clock::now() >= longestDeadline_) {
        leaveUnread(Outcome::stalled, "the reader was still reading it after " +
                                          std::to_string(limits.longestWait.count()) + " s");
      } else if (waitingAtDeadline_) {
        // No processor time gained, and not for want of it: it waited in the kernel, on the
        // file's storage (the reader waits on nothing else while it reads).
        outcome_ = Outcome::waitingOnStorage;
        if (readers_->options_.storage) readers_->options_.storage->noteStalled(path_.string());
        readers_->noteWaitingOnStorage(
            identity_, purpose_, std::move(helper_),
            "its storage did not answer for " +
                std::to_string(readers_->patience(purpose_).count()) + " s");
      } else {
        leaveUnread(Outcome::stalled,
                    "the reader made no progress on it for " +
                        std::to_string(readers_->patience(purpose_).count()) +
                        " s (waiting for the file, or given no processor time)");
      }
      return;
    case Failure::Kind::badAnswer:
      fail("the reader gave an answer that is no answer");
      return;
  }
}

void DocumentReaders::Reading::fail(const std::string& how) {
  outcome_ = Outcome::failed;
  helper_.reset();
  readers_->noteFailure(identity_, purpose_, how);
}

void DocumentReaders::Reading::endStopped(bool helperAsked) {
  outcome_ = Outcome::interrupted;
  if (!helperAsked) readers_->takeBack(std::move(helper_));
  helper_.reset();
}

void DocumentReaders::Reading::leaveUnread(Outcome outcome, const std::string& how) {
  outcome_ = outcome;
  helper_.reset();
  if (outcome == Outcome::interrupted) {
    // Told when the reading goes, unless the document is read again at once.
    readers_->noteUnread(identity_, purpose_, {});
    untold_ = std::make_unique<std::string>(how);
  } else {
    readers_->noteUnread(identity_, purpose_, how);
  }
}

}  // namespace mivora
