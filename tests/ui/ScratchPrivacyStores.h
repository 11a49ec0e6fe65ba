#pragma once

#include <filesystem>
#include <memory>

#include "core/capture/ActivityHistory.h"
#include "core/capture/EvidenceIndex.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "core/shell/settings/PrivacyPageModel.h"
#include "core/store/ActivityStore.h"

namespace mivora::uitest {

// The Privacy page's stores, each a file of its own in `folder` (made when missing).
inline PrivacyPageModel::Stores scratchStores(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  auto evidence = std::make_shared<EvidenceIndex>(folder / "evidence.sqlite");
  auto timeline = std::make_shared<ActivityStore>(folder / "activity.sqlite");
  return {.records = std::make_shared<MivoraDataStore>(folder / "records.sqlite",
                                                       std::make_shared<SystemClock>()),
          .history = std::make_shared<ActivityHistory>(folder / "ring", 16, evidence, timeline),
          .evidence = evidence,
          .timeline = timeline};
}

}  // namespace mivora::uitest
