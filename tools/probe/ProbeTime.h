#pragma once

#include <memory>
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

// `formatInstant` for many instants in one zone, its formats made once (a million dates of a
// shell history would otherwise spend seconds making them).
class InstantFormatter {
 public:
  explicit InstantFormatter(const std::string& zoneId);
  ~InstantFormatter();
  InstantFormatter(const InstantFormatter&) = delete;
  InstantFormatter& operator=(const InstantFormatter&) = delete;

  std::string format(Date instant) const;

 private:
  struct Formats;
  std::unique_ptr<Formats> formats_;
};

}  // namespace mivora::probe
