#pragma once

#include <cstddef>
#include <cstdint>

struct icalcomponent_impl;
struct _icaltimezone;
using icaltimezone_impl = _icaltimezone;

namespace mivora {

// The time zones a calendar file defines (VTIMEZONE), judged before libical works out their
// changes. libical lists every change of a zone's rules from the rule's start to the year asked
// (at least five years past the present), about 14 µs a change for the yearly rules zones are
// written with, keeps the list with the zone and lists it all again for each later year asked.
// The zone data of every real place changes its offset by rules that repeat yearly (twice a
// year where clocks move for summer), from 1601 at the earliest: about 1,300 changes up to the
// clock's end. So a zone is used only when its rules repeat yearly and list at most kMaxChanges
// changes, and only while the file's zones together stay within kMaxChangesPerFile. Its changes
// are listed only as far as the times converted reach (`reach`), each time at least twice as
// far from the present as asked, so that a zone is listed a few times at most. Not thread-safe
// (libical's zones): one file's zones at a time, on the caller's thread.
class ICalendarTimeZones {
 public:
  // The most changes one zone may list up to kLastListedYear.
  static constexpr std::size_t kMaxChanges = 10'000;
  // The most changes the zones of one file may list together, with the steps taken to judge
  // them: about 1.4 s of libical's work, 75 zones written with rules from 1601.
  static constexpr std::size_t kMaxChangesPerFile = 100'000;
  // The clock holds no time past 2262, and libical lists five years past the time asked.
  static constexpr int kLastListedYear = 2267;
  // A rule is stepped through its first years, which tell how many changes it lists a year.
  static constexpr int kSampledYears = 8;

  enum class Verdict {
    used,
    // Its rules repeat more often than yearly, or list more than kMaxChanges changes.
    likeNoPlace,
    // With the file's zones judged before it, it would list more than kMaxChangesPerFile.
    pastTheFilesBound,
  };

  // Judges the file's next zone, a child of its VCALENDAR.
  Verdict judge(icalcomponent_impl* zone);

  // Before a time of `year` is converted in `zone`: lists the zone's changes past that year
  // when libical would list them again for it. Any thread.
  static void reach(icaltimezone_impl* zone, int year);
  // How many times `reach` had a zone's changes listed, over all threads.
  static std::uint64_t listings();

  // The rules' steps taken to judge zones, over all files and threads.
  static std::uint64_t stepsTaken();

 private:
  std::size_t left_ = kMaxChangesPerFile;
};

}  // namespace mivora
