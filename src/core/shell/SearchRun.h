#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/model/ContextualMivora.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/model/Url.h"
#include "core/shell/SearchDriver.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

// One `performSearch` call as it moves between the main thread and its waits.
struct SearchDriver::SearchRun {
  // The recent-items task: runs beside the search and is awaited only before the paint.
  struct RecentItems {
    bool finished = false;
    Candidates items;
    std::function<void()> whenFinished;
  };

  std::string queryText;
  std::uint64_t generation = 0;
  std::optional<MivoraPlan> planOverride;
  Task task;
  MivoraPlan plan;
  std::optional<ContextualMivora> contextual;
  SearchIntent intent{SearchIntent::Arguments{}};
  std::shared_ptr<RecentItems> recent;
  std::optional<QueryPlan> codeMailRules;
  bool semantic = false;
  SearchContext context;
  std::optional<Url> openWithApp;
  Candidates merged;
  Candidates resultList;
  int fanOutWaits = 0;
  Candidates fetched;
  // The rows of a mail answer asked beside a file search: ranked with the files found.
  Candidates besideFiles;
};

}  // namespace mivora
