#include "typing/TypingReplay.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <utility>

namespace mivora::bench {
namespace {

// The length in bytes of the UTF-8 character that starts at `text[at]`.
std::size_t characterLength(const std::string& text, std::size_t at) {
  std::size_t length = 1;
  while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

}  // namespace

TypingReplay::TypingReplay(LauncherViewModel& viewModel, MainLoop& mainLoop,
                           std::vector<TypingRequest> requests, Options options,
                           std::ostream& out, std::function<void()> finished)
    : viewModel_(viewModel),
      mainLoop_(mainLoop),
      requests_(std::move(requests)),
      options_(options),
      out_(out),
      finished_(std::move(finished)) {}

void TypingReplay::start() {
  // The replay outlives the view model's callbacks only until `finished`, which ends the run.
  viewModel_.onPainted = [this](std::uint64_t generation) { painted(generation); };
  viewModel_.onSearchEnded = [this](std::uint64_t generation) { ended(generation); };
  nextRequest();
}

void TypingReplay::nextRequest() {
  if (request_ == requests_.size()) {
    request_ = 0;
    ++round_;
  }
  if (round_ == options_.rounds) {
    viewModel_.onPainted = nullptr;
    viewModel_.onSearchEnded = nullptr;
    finished_();
    return;
  }
  typed_ = 0;
  viewModel_.setQuery({});
  mainLoop_.postAfter(options_.emptyPause,
                      [self = shared_from_this()] { self->typeNextCharacter(); });
}

void TypingReplay::typeNextCharacter() {
  const std::string& text = requests_[request_].text;
  if (typed_ == text.size()) {
    ++request_;
    nextRequest();
    return;
  }
  typed_ += characterLength(text, typed_);
  paint_.reset();
  keystroke_ = Clock::now();
  keystrokeCpuMs_ = processCpuMs();
  viewModel_.setQuery(text.substr(0, typed_));
  generation_ = viewModel_.searchGeneration();
  mainLoop_.postAfter(options_.timeLimit, [self = shared_from_this(), generation = generation_] {
    self->timedOut(generation);
  });
}

void TypingReplay::painted(std::uint64_t generation) {
  if (generation == generation_ && !paint_) paint_ = Clock::now();
}

void TypingReplay::ended(std::uint64_t generation) {
  if (generation != generation_ || typed_ == 0) return;
  writeKeystroke(false);
  generation_ = 0;  // ended: a late timer of this keystroke finds nothing to do
  mainLoop_.post([self = shared_from_this()] { self->typeNextCharacter(); });
}

void TypingReplay::timedOut(std::uint64_t generation) {
  if (generation != generation_) return;
  writeKeystroke(true);
  generation_ = 0;
  typeNextCharacter();
}

void TypingReplay::writeKeystroke(bool timedOut) {
  const Clock::time_point now = Clock::now();
  nlohmann::json rows = nlohmann::json::array();
  for (const SearchCandidate& candidate : viewModel_.candidates()) rows.push_back(candidate.id());
  nlohmann::json line = {{"round", round_},
                         {"request", requests_[request_].id},
                         {"typed", requests_[request_].text.substr(0, typed_)},
                         {"endMs", msSince(keystroke_, now)},
                         // Every thread's CPU from the keystroke to the end of its search: the
                         // work a keystroke costs, whatever else the machine runs meanwhile.
                         {"cpuMs", processCpuMs() - keystrokeCpuMs_},
                         {"timedOut", timedOut},
                         {"status", viewModel_.statusMessage()},
                         {"rows", std::move(rows)}};
  if (paint_) line["paintMs"] = msSince(keystroke_, *paint_);
  // The search's own stage timings, from its start after the debounce.
  nlohmann::json stages = nlohmann::json::object();
  for (const SearchDriver::Stage& stage : viewModel_.searchDriver().debugStages())
    stages[stage.stage] = stage.ms;
  line["stages"] = std::move(stages);
  out_ << line.dump() << '\n' << std::flush;
}

double TypingReplay::msSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double TypingReplay::processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace mivora::bench
