#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/runtime/StoppableMutex.h"
#include "platform/CalendarStore.h"
#include "platform/linux/CalendarFolderReader.h"
#include "platform/linux/CalendarFolders.h"
#include "platform/linux/KeptCalendars.h"
#include "platform/linux/RealFolderPaths.h"

namespace mivora {

// The calendars of this computer's calendar files, read with libical: each local calendar of
// Evolution ($XDG_DATA_HOME/evolution/calendar/*/calendar.ics) and every "*.ics" file below
// $XDG_DATA_HOME/Mivora/calendars and below the user's added folders, so a vdir folder (one
// event per file) is a calendar too (`CalendarFolders`). Only regular files are read, one event
// at a time, so that memory follows the events kept rather than the file's text; a file of
// more than 256 MiB is left out with a "too large" line in the failure log, one that is not a
// whole iCalendar object in UTF-8 is left out and the rest read, and one this user may not
// read is named once in the failure log. What no calendar program writes (components nested
// past 64, an event past 100,000 lines, a zone changing faster than any place's; see
// ICalendarFile) is left out before libical reads it, with one line for the file.
//
// The calendars are kept read, as a desktop's calendar service keeps them. Once first asked
// about, each calendar folder is listed, watched and read on a thread of its own
// (`CalendarFolderReader`), so a folder on slow storage delays only its own events. Searches
// never list, look at or read a file: they answer from what is kept (`KeptCalendars`), a file
// that changed from its earlier read until the new one is ready; whether a calendar can be read
// is answered from what the reads found. Until every folder has been listed and each of its
// files read once, the store is still reading (`stillReading`). Within an answer the kept files
// are gone through smallest first, so that a large file costs a search that runs out of time
// that file's events, not those of the small ones. A reading that asks for the occurrences
// nearest to an instant goes through every file and keeps the nearest of all.
//
// The added folders are read as the user wrote them in the settings: "~/" is the home folder, a
// relative path is left out (said once in the failure log), and one real folder is read once,
// whatever names (links) lead to it (`RealFolderPaths`).
//
// A calendar's title is its file's X-WR-CALNAME, else the vdir "displayname" file beside it,
// else the name of its folder.
class LibicalCalendarStore final : public CalendarStore {
 public:
  static constexpr std::uintmax_t kMaxFileBytes = CalendarFolderReader::kMaxFileBytes;
  // How long a question whether calendars can be read waits for the folders' first listing
  // while no calendar is known.
  static constexpr std::chrono::milliseconds kFirstListingWait{1000};

  // Tests: how the folders are read (a hook before each file is read, the file watches).
  using Hooks = CalendarFolderReader::Settings;

  LibicalCalendarStore();
  explicit LibicalCalendarStore(Hooks hooks);
  // Stops the watches, and each read under way within a line of its file.
  ~LibicalCalendarStore() override;

  using CalendarStore::events;
  bool hasReadableCalendar(const std::vector<std::filesystem::path>& extraFolders) const override;
  std::vector<CalendarEvent> events(DateInterval range, std::size_t limit,
                                    const std::vector<std::filesystem::path>& extraFolders,
                                    const Reading& reading) const override;
  bool stillReading(const std::vector<std::filesystem::path>& extraFolders) const override;
  void readAhead(const std::vector<std::filesystem::path>& extraFolders) const override;
  // Has every folder listed again first, so that it waits for the calendars as they are now.
  bool waitUntilRead(const std::vector<std::filesystem::path>& extraFolders,
                     Reading::Deadline deadline, std::stop_token stop = {}) const override;
  std::shared_ptr<void> listen(std::function<void()> heard) const override;

 private:
  using Clock = std::chrono::steady_clock;
  using Readers = std::vector<std::shared_ptr<CalendarFolderReader>>;
  // Reads the calendar folders for these added folders, unless they are read already; the
  // folders of a call with other added folders replace them. The readers of the folders now.
  Readers watch(const std::vector<std::filesystem::path>& extraFolders) const;
  static bool allListed(const Readers& readers);
  // Whether a folder's storage waits: its calendars are still to come, not absent.
  static bool anyPending(const Readers& readers);
  void noteOutOfTime(const std::filesystem::path& file) const;
  // The answer of a reading that asks for the occurrences nearest to an instant.
  std::vector<CalendarEvent> nearestEvents(const KeptCalendars::Answerable& kept,
                                           const std::vector<std::size_t>& order,
                                           DateInterval range, std::size_t limit,
                                           const Reading& reading) const;
  // Says once of each added folder that names no certain place that it is not read.
  void noteFoldersLeftOut(const std::vector<std::filesystem::path>& extraFolders) const;

  const Hooks hooks_;
  mutable KeptCalendars kept_;

  mutable std::mutex watchMutex_;
  mutable std::optional<CalendarFolders> folders_;  // guarded by watchMutex_
  mutable Readers readers_;                          // guarded by watchMutex_
  // The readers of folders read no more, stopping; ended once their read under way ends.
  mutable Readers retired_;                          // guarded by watchMutex_

  mutable std::mutex toldMutex_;
  mutable std::set<std::filesystem::path> toldOutOfTime_;  // guarded by toldMutex_
  mutable std::set<std::filesystem::path> toldLeftOut_;    // guarded by toldMutex_
  mutable RealFolderPaths realFolders_;
  // A kept file keeps the expansions of its repeating events: one answer at a time.
  mutable StoppableMutex answering_;
  mutable std::atomic<bool> toldWaiting_ = false;
};

}  // namespace mivora
