#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/ICalendarParts.h"
#include "platform/linux/ICalendarTimeZones.h"

struct icalcomponent_impl;

namespace mivora {

// The calendars of a calendar file as libical keeps them for its events: each VCALENDAR's name
// and time zones, read in one walk over the file's lines. An event is read as the child of its
// calendar's component, where its times find the calendar's zones. Calendars of the same name
// and zones share one component (a file made by joining one-event files repeats them in each),
// and the distinct ones together are bounded as one event is (ICalendarParts): a zone past the
// bounds, or like no real place's (ICalendarTimeZones), is not used, and a time given in it is
// read in the system's zone of that name, or else as local time. A calendar's name and zones
// written alike in other files read before (sync tools give each one-event file its zones) are
// made once for them all, while one of those files is kept: their zones are judged and their
// changes worked out once. One file's outlines are read on one thread; an event is read in a
// shared calendar under its `Turn`.
class ICalendarOutlines {
 public:
  struct LeftOut {
    std::size_t zonesPastTheBounds = 0;  // with the file's other zones, too many or too large
    std::size_t zonesLikeNoPlace = 0;    // changing the offset more often than any real place
  };

  ICalendarOutlines();
  ~ICalendarOutlines();
  ICalendarOutlines(const ICalendarOutlines&) = delete;
  ICalendarOutlines& operator=(const ICalendarOutlines&) = delete;

  // Reads the calendars of the lines; what was read is to be dropped unless the outcome is
  // `whole`.
  ICalendarParts::Outcome read(const ICalendarParts::Lines& lines);

  // How many VCALENDARs the file holds.
  std::size_t calendars() const { return componentOf_.size(); }
  // The component the `index`th VCALENDAR's events are read in, held for the caller while the
  // turn lives (other files may share it); no component past the last.
  class Turn {
   public:
    icalcomponent_impl* calendar() const { return calendar_; }

   private:
    friend class ICalendarOutlines;
    icalcomponent_impl* calendar_ = nullptr;
    std::unique_lock<std::mutex> lock_;
  };
  Turn calendar(std::size_t index) const;
  // How many components the calendars share.
  std::size_t components() const { return components_.size(); }
  // The first X-WR-CALNAME of the file, when one names its calendar.
  const std::optional<std::string>& name() const { return name_; }
  const LeftOut& leftOut() const { return leftOut_; }

  // How many calendar components with their zones were made, over all files and threads.
  static std::uint64_t componentsMade();

 private:
  struct Outline;
  struct Shared;
  using Component = std::unique_ptr<icalcomponent_impl, void (*)(icalcomponent_impl*)>;

  std::uint32_t add(const std::string& outline);
  std::shared_ptr<Shared> made(const std::string& outline);
  static Component parsedOutline(const std::string& text);
  static std::optional<std::string> nameOf(icalcomponent_impl* calendar);

  std::vector<std::shared_ptr<Shared>> components_;
  std::vector<std::uint32_t> componentOf_;  // per VCALENDAR, in the file's order
  std::optional<std::string> name_;
  LeftOut leftOut_;
  ICalendarTimeZones zones_;
  std::size_t distinctLines_ = 0;
  std::size_t distinctBytes_ = 0;
};

}  // namespace mivora
