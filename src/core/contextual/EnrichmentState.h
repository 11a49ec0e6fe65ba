#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/MivoraActivity.h"
#include "core/runtime/Date.h"
#include "core/store/ActivitySegment.h"

namespace mivora {

// What the stages of one enrichment share. Made at the start of a call, owned by it alone and
// touched only by the stage that runs.
struct EnrichmentState {
  // The window the evidence must fall in; set by the first anchor stage that finds one.
  std::optional<DateInterval> anchorInterval;
  // How the anchor was found ("near a previous search selection"), for notices and
  // explanations.
  std::optional<std::string> timingText;
  // The line that becomes the result's notice; starts as the plan's notice.
  std::string notice;
  // The latest recorded work session, newest segment first.
  std::vector<ActivitySegment> sessionCluster;
  // The recorded activity the observed-activity read answered, as answered.
  std::vector<MivoraActivity> activityObservations;

  friend bool operator==(const EnrichmentState&, const EnrichmentState&) = default;
};

}  // namespace mivora
