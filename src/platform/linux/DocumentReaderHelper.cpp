#include "platform/linux/DocumentReaderHelper.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <utility>

#include "platform/linux/ProcessProgress.h"
#include "platform/linux/documents/DocumentReaderWire.h"

namespace mivora {
namespace {

using documentwire::FrameReader;
using documentwire::Message;

// A helper that has closed its side is reaped within this; one that has not is killed.
constexpr std::chrono::milliseconds kReapPatience{2'000};
constexpr std::size_t kBytesPerMegabyte = std::size_t{1} << 20;

std::string why(int error) { return std::strerror(error); }

}  // namespace

std::variant<std::unique_ptr<DocumentReaderHelper>, DocumentReaderHelper::StartFailure>
DocumentReaderHelper::start(
    WorkerLauncher& launcher, const std::filesystem::path& program,
    std::size_t addressSpaceBytes, std::chrono::milliseconds patience, Deadline longest) {
  const std::string megabytes = std::to_string(addressSpaceBytes / kBytesPerMegabyte);
  // Its standard error holds nothing of ours: poppler's own messages are dropped, and a crash
  // tells only its signal.
  WorkerLauncher::Launched launched =
      launcher.launch(program, {"--address-space-mb", megabytes}, nullptr);
  if (const int* error = std::get_if<int>(&launched)) {
    return StartFailure{program.string() + " cannot be started (" + why(*error) + ")"};
  }
  std::unique_ptr<DocumentReaderHelper> helper(
      new DocumentReaderHelper(std::move(std::get<std::unique_ptr<WorkerProcess>>(launched))));
  // A helper that starts slowly because the machine is busy gains processor time, or waits for
  // it, meanwhile: it is waited for. One that does neither for the patience is not starting.
  std::chrono::nanoseconds processorTime{0};
  const Extension stillStarting = [&]() -> std::optional<Deadline> {
    const Deadline now = std::chrono::steady_clock::now();
    const std::optional<ProcessProgress> progress = ProcessProgress::of(helper->processId());
    if (!progress || now >= longest) return std::nullopt;
    const bool progressed = progress->processorTime > processorTime ||
                            progress->state == ProcessProgress::State::running;
    processorTime = progress->processorTime;
    if (!progressed) return std::nullopt;
    return std::min(now + patience, longest);
  };
  const std::optional<std::string> hello =
      helper->nextFrame(std::min(std::chrono::steady_clock::now() + patience, longest),
                        stillStarting);
  if (!hello) {
    const Failure& failure = helper->failure_;
    return StartFailure{
        .problem = program.string() + helper->howItFailedToStart(),
        .endedFromOutside = failure.kind == Failure::Kind::signalled && !isCrash(failure.number)};
  }
  FrameReader reader(*hello);
  if (reader.message() != Message::hello || reader.number() != documentwire::kVersion ||
      !reader.complete()) {
    helper->killed(Failure::Kind::badAnswer);
    return StartFailure{program.string() + " is of another version of Orvanta"};
  }
  return helper;
}

std::string DocumentReaderHelper::howItFailedToStart() const {
  const std::string number = std::to_string(failure_.number);
  switch (failure_.kind) {
    case Failure::Kind::exited: return " ended as it started (status " + number + ")";
    case Failure::Kind::signalled: return " ended as it started (signal " + number + ")";
    case Failure::Kind::noAnswer: return " did not say it was ready in time, and was stopped";
    case Failure::Kind::badAnswer: return " answered something other than its greeting";
  }
  return " could not start";
}

DocumentReaderHelper::~DocumentReaderHelper() {
  // Its input closes, and a helper between documents ends by itself.
  if (process_) process_->terminate();
}

std::optional<std::string> DocumentReaderHelper::ask(const std::string& request,
                                                     Deadline deadline, const Extension& extend) {
  // A request is far smaller than the pipe holds: only a helper that reads nothing keeps it
  // from going out, and it is not waited for longer.
  if (!wentWell(process_->write(request, deadline))) return std::nullopt;
  std::optional<std::string> answer = nextFrame(deadline, extend);
  if (!answer) return std::nullopt;
  if (answer->empty() || static_cast<Message>(answer->front()) != Message::answer) {
    killed(Failure::Kind::badAnswer);
    return std::nullopt;
  }
  return answer;
}

std::optional<std::string> DocumentReaderHelper::nextFrame(Deadline deadline,
                                                           const Extension& extend) {
  std::optional<std::size_t> length;
  for (;;) {
    if (!length && pending_.size() >= documentwire::kLengthBytes) {
      length = documentwire::frameLength(pending_);
      if (*length == 0 || *length > documentwire::kMaxFrameBytes) {
        killed(Failure::Kind::badAnswer);
        return std::nullopt;
      }
    }
    if (length && pending_.size() >= documentwire::kLengthBytes + *length) {
      std::string body = pending_.substr(documentwire::kLengthBytes, *length);
      pending_.erase(0, documentwire::kLengthBytes + *length);
      return body;
    }
    const std::size_t wanted =
        length ? documentwire::kLengthBytes + *length - pending_.size() : documentwire::kLengthBytes;
    const WorkerProcess::Outcome read = process_->read(pending_, wanted, deadline);
    if (read == WorkerProcess::Outcome::timedOut && extended(deadline, extend)) continue;
    if (!wentWell(read)) return std::nullopt;
  }
}

bool DocumentReaderHelper::extended(Deadline& deadline, const Extension& extend) {
  if (!extend) return false;
  const std::optional<Deadline> later = extend();
  if (!later) return false;
  deadline = *later;
  return true;
}

bool DocumentReaderHelper::isCrash(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS: return true;
    default: return false;
  }
}

void DocumentReaderHelper::end() {
  process_->kill();
  process_->awaitExit(kReapPatience);
}

bool DocumentReaderHelper::wentWell(WorkerProcess::Outcome outcome) {
  switch (outcome) {
    case WorkerProcess::Outcome::done:
      return true;
    case WorkerProcess::Outcome::ended:
      ended();
      return false;
    case WorkerProcess::Outcome::timedOut:
      killed(Failure::Kind::noAnswer);
      return false;
  }
  return false;
}

void DocumentReaderHelper::ended() {
  const std::optional<WorkerProcess::Exit> exit = process_->awaitExit(kReapPatience);
  if (!exit) {
    // It closed its output yet runs on: it is ended, and counts as not answering.
    killed(Failure::Kind::noAnswer);
    return;
  }
  failure_ = {.kind = exit->signalled ? Failure::Kind::signalled : Failure::Kind::exited,
              .number = exit->number};
}

void DocumentReaderHelper::killed(Failure::Kind kind) {
  process_->kill();
  process_->awaitExit(kReapPatience);
  failure_ = {.kind = kind};
}

}  // namespace mivora
