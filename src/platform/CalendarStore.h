#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"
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

  // The occurrences of every calendar's events that overlap `range`, cancelled ones left out,
  // at most `limit` of them. Each file's events come in the file's order, the occurrences of a
  // repeating event by start.
  virtual std::vector<CalendarEvent> events(
      DateInterval range, std::size_t limit,
      const std::vector<std::filesystem::path>& extraFolders) const = 0;

  // The process-wide store: the calendar files' reader unless a test replaced it.
  static std::shared_ptr<CalendarStore> shared() { return ProcessWide<CalendarStore>::shared(); }
  // Tests only: replaces the shared store (nullptr restores the files' reader).
  static void setShared(std::shared_ptr<CalendarStore> store) {
    ProcessWide<CalendarStore>::setShared(std::move(store));
  }
};

}  // namespace mivora
