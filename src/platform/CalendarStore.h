#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"
#include "core/runtime/Text.h"
#include "platform/CalendarEvent.h"
#include "platform/ProcessWide.h"

namespace mivora {

class CalendarStore;
template <>
std::shared_ptr<CalendarStore> platformDefault<CalendarStore>();

// The user's calendars as read from calendar files on this computer. Read only; nothing is
// ever written. Any thread; calls may run at once.
class CalendarStore {
 public:
  // The user-defaults key of the folders the user added, below which every calendar file is
  // read besides the standard places.
  static constexpr std::string_view kFoldersSettingKey = "context_calendar_folders";

  virtual ~CalendarStore() = default;

  // Whether at least one calendar file can be read in the standard places or below
  // `extraFolders`.
  virtual bool hasReadableCalendar(const std::vector<std::filesystem::path>& extraFolders) const = 0;

  // What one read keeps and how long it may take. The default keeps every event and takes as
  // long as the calendars need.
  struct Reading {
    using Deadline = std::chrono::steady_clock::time_point;
    // Whether an event's occurrences may take room in the answer: asked with one occurrence of
    // each event, during the read and on its thread; empty keeps every event.
    std::function<bool(const CalendarEvent&)> keeps;
    // What an event's words must hold for `keeps` to keep it, so that a store that keeps its
    // events' words can pass over the others without asking: for each need, a word of the
    // event's search text (`wordsOf` its `searchText`, the event as `keeps` is asked about it)
    // begins with `prefix` and `passes`. Empty: nothing is needed.
    struct WordNeed {
      std::string prefix;
      std::function<bool(std::string_view word)> passes;
      bool metBy(std::string_view word) const { return word.starts_with(prefix) && passes(word); }
    };
    std::vector<WordNeed> needs;
    // The lower-cased words of a text, as `needs` sees them: the runs of letters and numbers,
    // whole characters.
    static std::vector<std::string> wordsOf(std::string_view text) {
      return text::words(text, text::WordCase::lowered, {.wholeCharacters = true});
    }
    // Once stopped, or past the deadline, the read ends between two steps of its work (two
    // files, events, occurrences or steps of a repeating rule) and answers what it has; it
    // waits for another read only until then.
    std::stop_token stop;
    Deadline deadline = Deadline::max();
    // When set, the occurrences nearest to this instant take the room, whatever calendar holds
    // them (one under way then is nearest), and the answer lists them nearest first: what the
    // limit leaves out lies farthest from it.
    std::optional<Date> nearestTo;

    bool isOver() const {
      return stop.stop_requested() ||
             (deadline != Deadline::max() && std::chrono::steady_clock::now() >= deadline);
    }
  };

  // The occurrences of every calendar's events that overlap `range`, cancelled ones left out,
  // at most `limit` of them, every event kept and no bound in time.
  std::vector<CalendarEvent> events(DateInterval range, std::size_t limit,
                                    const std::vector<std::filesystem::path>& extraFolders) const {
    return events(range, limit, extraFolders, Reading{});
  }
  // As above, of the events `reading` keeps, before they take room: each calendar file first
  // gets its share of the `limit`, and the room the others leave goes to the files in order,
  // so one busy calendar never hides another's events. The files come in order, each file's
  // events in the file's order, the occurrences of a repeating event by start. With
  // `reading.nearestTo` the room goes to the nearest occurrences instead, listed nearest first.
  virtual std::vector<CalendarEvent> events(DateInterval range, std::size_t limit,
                                            const std::vector<std::filesystem::path>& extraFolders,
                                            const Reading& reading) const = 0;

  // A store that reads its calendars ahead answers a read with a deadline from what it has
  // read, at once; one without a deadline waits until the calendars are read.
  //
  // Whether a calendar in the standard places or below `extraFolders` has not been read yet:
  // its events are still to come, not absent. A calendar that changed answers from its earlier
  // read meanwhile and does not count.
  virtual bool stillReading(const std::vector<std::filesystem::path>& /*extraFolders*/) const {
    return false;
  }
  // Starts reading the calendars there that have not been read, or changed since, off the
  // caller's thread; returns at once.
  virtual void readAhead(const std::vector<std::filesystem::path>& /*extraFolders*/) const {}
  // Reads ahead and waits until no calendar there is still being read, or until `deadline` or
  // a stop; whether none is.
  virtual bool waitUntilRead(const std::vector<std::filesystem::path>& /*extraFolders*/,
                             Reading::Deadline /*deadline*/, std::stop_token /*stop*/ = {}) const {
    return true;
  }
  // Calls `heard` (on any thread) after each read of a calendar file that changed what the
  // store answers, while the returned handle is kept.
  virtual std::shared_ptr<void> listen(std::function<void()> /*heard*/) const { return nullptr; }

  // The process-wide store: the calendar files' reader unless a test replaced it.
  static std::shared_ptr<CalendarStore> shared() { return ProcessWide<CalendarStore>::shared(); }
  // Tests only: replaces the shared store (nullptr restores the files' reader).
  static void setShared(std::shared_ptr<CalendarStore> store) {
    ProcessWide<CalendarStore>::setShared(std::move(store));
  }
};

}  // namespace mivora
