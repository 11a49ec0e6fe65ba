#pragma once

#include <string>

#include "core/runtime/Date.h"
#include "platform/Calendar.h"

// Reading and printing the instants of probe commands.
namespace mivora::probe {

// "2024-03-12T12:00:00-04:00", "2024-03-12T16:00Z", or a wall time without an offset, read in
// the calendar's zone. Anything else throws `UsageError`.
Date parseInstant(const std::string& text, const Calendar& calendar);

// ISO-8601 with the zone's offset at that instant; milliseconds only when there are any.
std::string formatInstant(Date instant, const std::string& zoneId);

}  // namespace mivora::probe
