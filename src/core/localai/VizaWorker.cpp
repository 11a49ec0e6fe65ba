#include "core/localai/VizaWorker.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/localai/LocalAIPaths.h"
#include "core/model/MivoraResources.h"
#include "core/runtime/Text.h"
#include "platform/WorkerLauncher.h"
#include "platform/WorkerProcess.h"

namespace mivora {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// After the worker's output has ended, how long its last words on standard error may take to
// reach the log before the failure is reported.
constexpr std::chrono::milliseconds kLastWordsGrace{1'000};
// nlohmann's id for a syntax error: a bare value at the top of a reply line is refused as one.
constexpr int kJsonSyntaxErrorId = 101;
constexpr std::string_view kModelNotLoaded = "The model didn't load.";

std::filesystem::path bundledScript() {
  const auto bundle = MivoraResources::bundle();
  return bundle.url("viza_worker", "py").value_or(bundle.folder() / "viza_worker.py");
}

VizaWorkerError emptyResponse() {
  return VizaWorkerError::worker(VizaWorkerErrorCode::emptyResponse);
}

// A key of the wrong JSON type counts as absent.
std::optional<bool> booleanAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

std::optional<std::string> textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A number as a signed 64-bit integer, fractions cut off and the range clamped; 0 otherwise.
std::int64_t wholeNumberAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return 0;
  if (found->is_number_integer() && !found->is_number_unsigned()) {
    return found->get<std::int64_t>();
  }
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(value, kMax));
  }
  if (found->is_number_float()) {
    const double value = std::trunc(found->get<double>());
    constexpr auto kLimit = 9.2e18;  // within int64's range, so the conversion is defined
    return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
  }
  return 0;
}

VizaWorkerResult<Json> parseReply(const std::string& line) {
  Json reply;
  try {
    reply = Json::parse(line);
  } catch (const Json::exception& error) {  // a syntax error, or a number beyond a double
    return VizaWorkerError::json(error.id, error.what());
  }
  if (reply.is_array()) return VizaWorkerError::worker(VizaWorkerErrorCode::malformedJson);
  if (!reply.is_object()) {
    return VizaWorkerError::json(kJsonSyntaxErrorId,
                                 "syntax error: a reply must be a JSON object, not " +
                                     std::string(reply.type_name()));
  }
  return reply;
}

}  // namespace

VizaWorker::VizaWorker(std::optional<std::filesystem::path> scriptPath,
                       std::shared_ptr<VizaWorkerLog> log,
                       std::shared_ptr<WorkerLauncher> launcher)
    : scriptPath_(scriptPath ? std::move(*scriptPath) : bundledScript()),
      log_(std::move(log)),
      launcher_(std::move(launcher)) {}

VizaWorker::VizaWorker(std::filesystem::path scriptPath, std::filesystem::path interpreterPath,
                       std::shared_ptr<VizaWorkerLog> log, Limits limits,
                       std::shared_ptr<WorkerLauncher> launcher)
    : scriptPath_(std::move(scriptPath)),
      interpreterPath_(std::move(interpreterPath)),
      log_(std::move(log)),
      limits_(limits),
      launcher_(std::move(launcher)) {}

// Nothing stops the program's worker when the program quits; a worker of a shorter-lived client is
// stopped with it.
VizaWorker::~VizaWorker() = default;

bool VizaWorker::isRunning() {
  std::lock_guard lock(mutex_);
  return runsLocked();
}

VizaWorkerResult<void> VizaWorker::ensureWorkerRunning() {
  std::lock_guard lock(mutex_);
  return startLocked();
}

VizaWorkerResult<void> VizaWorker::loadModel(const VizaModelConfiguration& config) {
  const Json request = {{"action", "load"},
                        {"model_id", config.localPath.string()},
                        {"quantization", std::string(toString(config.quantization))}};
  auto reply = sendCommand(request, Deadline::load);
  std::lock_guard lock(mutex_);
  hasLostModel_ = false;  // the model's owner has asked for it again
  if (!reply) return reply.error();
  const bool loaded = booleanAt(reply.value(), "loaded").value_or(false);
  isModelLoaded_ = loaded;
  isFallbackMode_ = !loaded;
  if (loaded) {
    loadError_.reset();
  } else {
    loadError_ = textAt(reply.value(), "error").value_or(std::string(kModelNotLoaded));
  }
  return {};
}

VizaWorkerResult<Json> VizaWorker::predict(const Json& state, const Json& questions,
                                           const std::string& requestId) {
  const Json request = {
      {"action", "predict"}, {"id", requestId}, {"state", state}, {"questions", questions}};
  auto reply = sendCommand(request, Deadline::request);
  if (!reply) return reply.error();
  std::lock_guard lock(mutex_);
  if (const auto fallback = booleanAt(reply.value(), "fallback")) isFallbackMode_ = *fallback;
  const auto answers = reply.value().find("answers");
  if (answers == reply.value().end() || !answers->is_object()) return Json::object();
  return *answers;
}

VizaWorkerResult<std::vector<Json>> VizaWorker::batchPredict(const std::vector<Json>& requests) {
  const Json request = {{"action", "batch_predict"}, {"requests", requests}};
  auto reply = sendCommand(request, Deadline::request);
  if (!reply) return reply.error();
  std::lock_guard lock(mutex_);
  if (const auto fallback = booleanAt(reply.value(), "fallback")) isFallbackMode_ = *fallback;
  std::vector<Json> results;
  const auto found = reply.value().find("results");
  if (found == reply.value().end() || !found->is_array()) return results;
  for (const auto& result : *found) {
    if (result.is_object()) results.push_back(result);
  }
  return results;
}

void VizaWorker::unloadModel() {
  {
    std::lock_guard lock(mutex_);
    if (!runsLocked()) return;
  }
  sendCommand({{"action", "unload"}}, Deadline::request);
  std::lock_guard lock(mutex_);
  isModelLoaded_ = false;
}

WorkerStatus VizaWorker::status() {
  {
    std::lock_guard lock(mutex_);
    if (!runsLocked()) return {.isFallback = isFallbackMode_};
  }
  const auto reply = sendCommand({{"action", "status"}}, Deadline::request);
  std::lock_guard lock(mutex_);
  if (!reply) {
    return {.isRunning = true, .isModelLoaded = isModelLoaded_, .isFallback = isFallbackMode_};
  }
  const WorkerStatus reported{
      .isRunning = true,
      .isModelLoaded = booleanAt(reply.value(), "loaded").value_or(false),
      .memoryBytes = wholeNumberAt(reply.value(), "memory_bytes"),
      .isFallback = booleanAt(reply.value(), "fallback").value_or(isFallbackMode_)};
  isFallbackMode_ = reported.isFallback;
  return reported;
}

void VizaWorker::terminate() {
  std::lock_guard lock(mutex_);
  if (process_) process_->terminate();
  forgetProcessLocked();
  isModelLoaded_ = false;
  hasLostModel_ = false;
}

std::optional<std::string> VizaWorker::lastLoadError() {
  std::lock_guard lock(mutex_);
  return loadError_;
}

bool VizaWorker::hasLostModel() {
  std::lock_guard lock(mutex_);
  runsLocked();  // notices a worker that has ended
  return hasLostModel_;
}

void VizaWorker::warm(const std::vector<Json>& candidates) {
  {
    std::lock_guard lock(mutex_);
    if (!runsLocked() || !isModelLoaded_) return;
  }
  sendCommand({{"action", "warm"}, {"candidates", candidates}}, Deadline::request);
}

bool VizaWorker::isFallbackMode() {
  std::lock_guard lock(mutex_);
  return isFallbackMode_;
}

std::optional<int> VizaWorker::processId() {
  std::lock_guard lock(mutex_);
  if (!runsLocked()) return std::nullopt;
  return process_->processId();
}

// A worker found ended is logged with how it ended and let go.
bool VizaWorker::runsLocked() {
  if (!process_) return false;
  if (process_->isRunning()) return true;
  noteEndLocked(process_->awaitExit(std::chrono::milliseconds::zero()));
  forgetProcessLocked();
  return false;
}

// A worker that ended without being asked to takes its model with it.
void VizaWorker::noteEndLocked(std::optional<WorkerProcess::Exit> exit) {
  std::string how = "its output closed";
  if (exit && exit->signalled) how = "killed by signal " + std::to_string(exit->number);
  if (exit && !exit->signalled) how = "exited with status " + std::to_string(exit->number);
  log_->append("viza worker ended: " + how + (isModelLoaded_ ? "; its model is gone" : ""));
  if (isModelLoaded_) hasLostModel_ = true;
  isModelLoaded_ = false;
}

void VizaWorker::forgetProcessLocked() {
  process_.reset();
  readBuffer_.clear();
}

// A missing interpreter leaves `isFallbackMode_` as it was: nothing was tried.
VizaWorkerResult<void> VizaWorker::startLocked() {
  if (runsLocked()) return {};
  forgetProcessLocked();
  const auto program = interpreter();
  if (!launcher_->isExecutable(program)) {
    return VizaWorkerError::worker(VizaWorkerErrorCode::runtimeNotInstalled);
  }
  auto launched = launcher_->launch(program, {scriptPath_.string()},
                                    [log = log_](std::string_view chunk) {
                                      if (text::isValidUtf8(chunk)) log->append(chunk);
                                    });
  if (const int* errorNumber = std::get_if<int>(&launched)) {
    isFallbackMode_ = true;
    return VizaWorkerError::launchFailed(*errorNumber);
  }
  process_ = std::move(std::get<std::unique_ptr<WorkerProcess>>(launched));
  isFallbackMode_ = false;
  return {};
}

VizaWorkerResult<Json> VizaWorker::sendCommand(const Json& request, Deadline deadline) {
  std::lock_guard lock(mutex_);
  if (auto started = startLocked(); !started) return started.error();
  if (!process_) return VizaWorkerError::worker(VizaWorkerErrorCode::pipesUnavailable);
  std::string line;
  try {
    line = request.dump();
  } catch (const Json::exception& error) {
    return VizaWorkerError::json(error.id, error.what());
  }
  line += '\n';
  return exchangeLocked(line, deadline);
}

// The whole write and read happen under the lock, so exactly one request is in flight.
VizaWorkerResult<Json> VizaWorker::exchangeLocked(const std::string& line, Deadline deadline) {
  const auto limit = deadline == Deadline::load ? limits_.loadDeadline : limits_.requestDeadline;
  const auto due = Clock::now() + limit;
  switch (process_->write(line, due)) {
    case WorkerProcess::Outcome::done:
      break;
    case WorkerProcess::Outcome::timedOut:
      stopAfterFailureLocked("the worker took no request within the deadline");
      return emptyResponse();
    case WorkerProcess::Outcome::ended:
      retireLocked();
      return emptyResponse();
  }
  auto reply = readLineLocked(due);
  if (!reply) return reply.error();
  return parseReply(reply.value());
}

// Bytes after the first line feed stay in the buffer for the next reply; output that ends
// without one makes the rest of the buffer the line.
VizaWorkerResult<std::string> VizaWorker::readLineLocked(Clock::time_point deadline) {
  for (;;) {
    const auto lineFeed = readBuffer_.find('\n');
    if (lineFeed != std::string::npos) {
      if (lineFeed > limits_.maxReplyBytes) break;
      std::string line = readBuffer_.substr(0, lineFeed);
      readBuffer_.erase(0, lineFeed + 1);
      if (line.empty()) return emptyResponse();
      return line;
    }
    if (readBuffer_.size() > limits_.maxReplyBytes) break;
    const auto room = limits_.maxReplyBytes + 1 - readBuffer_.size();
    switch (process_->read(readBuffer_, room, deadline)) {
      case WorkerProcess::Outcome::done:
        continue;
      case WorkerProcess::Outcome::timedOut:
        stopAfterFailureLocked("the worker gave no reply within the deadline");
        return emptyResponse();
      case WorkerProcess::Outcome::ended: {
        std::string line = std::exchange(readBuffer_, {});
        retireLocked();
        if (line.empty() || line.size() > limits_.maxReplyBytes) return emptyResponse();
        return line;
      }
    }
  }
  stopAfterFailureLocked("the worker's reply was longer than " +
                         std::to_string(limits_.maxReplyBytes) + " bytes");
  return emptyResponse();
}

// The worker is killed through its process handle, which needs no lock of ours; the next request
// starts a new one. Its model went with it.
void VizaWorker::stopAfterFailureLocked(std::string_view reason) {
  log_->append("viza worker stopped: " + std::string(reason));
  process_->kill();
  process_->terminate();
  forgetProcessLocked();
  if (isModelLoaded_) hasLostModel_ = true;
  isModelLoaded_ = false;
}

// A worker whose output has ended can answer nothing more, even while it is still on its way
// out: it is let go, so the next request starts a new one. What it said on its way out is in
// the log once its error output has ended.
void VizaWorker::retireLocked() {
  process_->awaitErrorOutput(kLastWordsGrace);
  noteEndLocked(process_->awaitExit(kLastWordsGrace));
  process_->terminate();
  forgetProcessLocked();
}

std::filesystem::path VizaWorker::interpreter() const {
  return interpreterPath_.value_or(localai::pythonInterpreter());
}

}  // namespace mivora
