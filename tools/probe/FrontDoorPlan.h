#pragma once

#include <map>
#include <set>
#include <string>

#include "core/understanding/MivoraPlan.h"

// Planning a query through the front door for the probe's commands, with the same fixed
// catalogs and clock options as `route`, so that an answer depends only on the inputs.
namespace mivora::probe {

// The options `planThroughFrontDoor` reads.
const std::set<std::string>& frontDoorOptionNames();

struct FrontDoorPlan {
  MivoraPlan plan;
  std::string zoneId;  // the zone the plan's times are read and printed in
  Date now;            // the instant the plan was made at
};

// The fast plan of the query from a front door of its own: the shipped lexicons, the
// applications of "--apps" (installed ones without it), the people of "--people" (nobody
// without it), the router over the shipped examples only (learned ones left out), no model;
// times read at "--now" (the current time without it) in "--tz" (the process's zone without
// it). Bad options throw `UsageError`.
FrontDoorPlan planThroughFrontDoor(const std::string& query,
                                   const std::map<std::string, std::string>& options);

}  // namespace mivora::probe
