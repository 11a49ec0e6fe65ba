#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/model/EnumText.h"
#include "core/model/FileCategory.h"
#include "core/runtime/Date.h"

namespace mivora {

// The understood query: where to look, what to do with a hit, what constrains the hits and
// which words are left to match. Plain data, copied freely between threads.
struct MivoraPlan {
  // Route names are also keys and values of resource files: their texts are fixed.
  enum class Route {
    files, folders, projects, apps, code, windows, activity, clipboard, mail, system, calendar,
    terminal, any
  };
  enum class Task { find, open, openWith, reveal, switchTo, copy, mivora, system };
  enum class Relation { during, before, after, around };
  enum class ActivityResource { anything, web, files, apps, clipboard };
  enum class Ordering { relevance, newest };

  struct Entity {
    enum class Kind { app, browser, person, folder, symbol, filename };

    Kind kind = Kind::app;
    std::string span;
    std::string name;

    friend bool operator==(const Entity&, const Entity&) = default;
  };

  static constexpr std::string_view kFastPlanner = "fast";

  Route route = Route::any;
  Task task = Task::find;
  double confidence = 0;
  std::optional<Route> alternative;
  std::optional<FileCategory> fileKind;
  // The lower-case extensions a named format narrows the file kind to ("word documents":
  // docx, doc, odt, rtf; "docx": docx); empty, the kind's own extensions.
  std::vector<std::string> fileExtensions;
  std::vector<Entity> entities;
  std::optional<std::string> sourceApp;
  std::optional<std::string> targetApp;
  std::optional<std::string> folder;
  std::optional<DateInterval> timeRange;
  std::optional<Relation> relation;
  std::vector<std::string> anchorTerms;
  ActivityResource activityResource = ActivityResource::anything;
  std::vector<std::string> contextApps;
  bool anchorHasEvent = false;
  std::vector<std::string> anchorEventTerms;  // title words of the named event ("retro")
  std::optional<int> anchorHour;
  std::optional<int> anchorMinute;
  std::optional<int> quantity;
  bool wantsTabs = false;
  Ordering ordering = Ordering::relevance;
  bool asksForRecentUse = false;
  std::vector<std::string> keywords;
  std::string rawQuery;
  std::string planner{kFastPlanner};

  // Whether a second plan for the same query is worth running the search again: true when the
  // route, the task, the target or source application (exact text), the file kind or its
  // extensions, the time range (exactly, to the nanosecond) or the set of distinct keywords (order and repeats
  // aside, letter case counting) differ. No other field is compared.
  bool differsMaterially(const MivoraPlan& other) const;

  // Every field equal, in declaration order; `confidence` compares numerically.
  friend bool operator==(const MivoraPlan&, const MivoraPlan&) = default;
};

template <>
struct EnumNames<MivoraPlan::Route> {
  static constexpr std::array<std::string_view, 13> names = {
      "files",     "folders", "projects", "apps",     "code",     "windows", "activity",
      "clipboard", "mail",    "system",   "calendar", "terminal", "any"};
};
template <>
struct EnumNames<MivoraPlan::Task> {
  static constexpr std::array<std::string_view, 8> names = {
      "find", "open", "openWith", "reveal", "switchTo", "copy", "mivora", "system"};
};
template <>
struct EnumNames<MivoraPlan::Relation> {
  static constexpr std::array<std::string_view, 4> names = {"during", "before", "after", "around"};
};
template <>
struct EnumNames<MivoraPlan::ActivityResource> {
  static constexpr std::array<std::string_view, 5> names = {"anything", "web", "files", "apps",
                                                            "clipboard"};
};
template <>
struct EnumNames<MivoraPlan::Ordering> {
  static constexpr std::array<std::string_view, 2> names = {"relevance", "newest"};
};
template <>
struct EnumNames<MivoraPlan::Entity::Kind> {
  static constexpr std::array<std::string_view, 6> names = {"app",    "browser", "person",
                                                            "folder", "symbol",  "filename"};
};

// JSON form of the plan's enumerations: a single string, the case name. Reading a string
// that names no case, or anything but a string, throws `nlohmann::json::type_error`.
void to_json(nlohmann::json& json, MivoraPlan::Route value);
void from_json(const nlohmann::json& json, MivoraPlan::Route& value);
void to_json(nlohmann::json& json, MivoraPlan::Task value);
void from_json(const nlohmann::json& json, MivoraPlan::Task& value);
void to_json(nlohmann::json& json, MivoraPlan::Relation value);
void from_json(const nlohmann::json& json, MivoraPlan::Relation& value);
void to_json(nlohmann::json& json, MivoraPlan::ActivityResource value);
void from_json(const nlohmann::json& json, MivoraPlan::ActivityResource& value);
void to_json(nlohmann::json& json, MivoraPlan::Ordering value);
void from_json(const nlohmann::json& json, MivoraPlan::Ordering& value);
void to_json(nlohmann::json& json, MivoraPlan::Entity::Kind value);
void from_json(const nlohmann::json& json, MivoraPlan::Entity::Kind& value);

}  // namespace mivora
