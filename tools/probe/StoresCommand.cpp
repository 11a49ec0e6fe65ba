// mivora-probe stores [--at <ns since 1970>] [records|index|timeline|evidence]...
// Opens the program's own stores in the data folder as a start of the program opens them (the
// records store, the file index, the activity timeline and the evidence store; those named, else
// all four) and prints what each holds, with every failure noted meanwhile. `--at` waits until
// that moment of the system clock before the first opening, so that processes started one after
// the other open the stores at the same moment.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/capture/EvidenceIndex.h"
#include "core/capture/EvidenceIndexError.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "core/runtime/FailureReport.h"
#include "core/store/ActivityStore.h"
#include "core/store/MivoraStore.h"
#include "probe/Commands.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

constexpr std::string_view kStores[] = {"records", "index", "timeline", "evidence"};

std::vector<std::string> storesNamed(const Arguments& arguments) {
  std::vector<std::string> named;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--at") {
      ++i;
      continue;
    }
    if (std::find(std::begin(kStores), std::end(kStores), arguments[i]) == std::end(kStores)) {
      throw UsageError("stores takes records, index, timeline or evidence, not " + arguments[i]);
    }
    named.push_back(arguments[i]);
  }
  if (named.empty()) named.assign(std::begin(kStores), std::end(kStores));
  return named;
}

// Sleeps until shortly before the moment, then spins: both processes of a pair leave within
// microseconds of each other, which a sleep's wake-up alone does not promise.
void waitUntil(const std::string& nanosecondsSince1970) {
  std::int64_t nanoseconds = 0;
  try {
    nanoseconds = std::stoll(nanosecondsSince1970);
  } catch (const std::exception&) {
    throw UsageError("--at takes nanoseconds since 1970, not " + nanosecondsSince1970);
  }
  const std::chrono::system_clock::time_point moment{
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(nanoseconds))};
  std::this_thread::sleep_until(moment - std::chrono::milliseconds(2));
  while (std::chrono::system_clock::now() < moment) {
  }
}

json opened(const std::string& store) {
  if (store == "records") {
    // A records store that cannot be opened is fatal, as at the program's start.
    MivoraDataStore records(/*inMemory=*/false, Clock::shared());
    return {{"choices", records.choiceCount()}};
  }
  if (store == "index") {
    MivoraStore index(MivoraStore::defaultLocation());
    return {{"files", index.count()}};
  }
  if (store == "timeline") {
    ActivityStore timeline(ActivityStore::defaultLocation());
    return {{"frames", timeline.frameCount()}};
  }
  EvidenceIndex evidence(EvidenceIndex::defaultLocation());
  try {
    return {{"events", evidence.count()}};
  } catch (const EvidenceIndexError& error) {
    return {{"error", error.what()}};
  }
}

}  // namespace

json storesCommand(const Arguments& arguments) {
  const std::vector<std::string> stores = storesNamed(arguments);
  std::vector<std::string> failures;
  FailureReport::shared().setLogOutput(
      [&failures](std::string_view line) { failures.emplace_back(line); });
  if (const auto at = option(arguments, "--at")) waitUntil(*at);
  json answer;
  for (const std::string& store : stores) answer[store] = opened(store);
  FailureReport::shared().setLogOutput({});
  answer["failures"] = failures;
  return answer;
}

}  // namespace mivora::probe
