#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/capture/ActivityHistory.h"
#include "core/capture/EvidenceIndex.h"
#include "core/store/ActivityStore.h"
#include "store/ScratchFolder.h"

// An activity history over an in-memory evidence store and timeline, its ring file in a
// scratch folder, and a fixed `now` to the second.
namespace mivora::historytest {

inline Date wholeSecondNow() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

struct HistoryFixture {
  storetest::ScratchFolder folder;
  std::filesystem::path ring = folder / "Mivora/context-activity.ring";
  std::shared_ptr<EvidenceIndex> evidence = std::make_shared<EvidenceIndex>(folder / ":memory:");
  std::shared_ptr<ActivityStore> timeline = std::make_shared<ActivityStore>(std::nullopt);
  std::shared_ptr<ActivityHistory> history =
      std::make_shared<ActivityHistory>(ring, 4096, evidence, timeline);
  Date now = wholeSecondNow();

  std::vector<MivoraEvidenceEvent> stored() {
    return evidence->query(EvidenceQuery::normalized({.limit = EvidenceQuery::kMaximumLimit}),
                           IndexPolicy::defaultPolicy(), now);
  }
};

}  // namespace mivora::historytest
