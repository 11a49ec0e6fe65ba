#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/runtime/Date.h"
#include "core/understanding/MivoraPlan.h"

namespace mivora::LiveEval {

using DateText = std::function<std::string(Date)>;

// The date and time in the user's locale and time zone: numeric date, short time.
std::string shortDateTime(Date date);

// The plan as a text map: "task", "keywords", "planner" and "confidence" always; "alternative",
// "sourceApp", "targetApp", "folder", "fileKind", "time", "relation", "anchor", "resource",
// "wantsTabs" and "entities" only when the plan has them. `dateText` renders the time range's
// two ends.
std::map<std::string, std::string> describe(const MivoraPlan& plan,
                                            const DateText& dateText = shortDateTime);

}  // namespace mivora::LiveEval
