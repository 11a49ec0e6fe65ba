#pragma once

#include <string>
#include <string_view>

// Candidate id schemes. A file, folder or project is identified by its absolute path; every
// other id begins with the exact prefix of its kind. Prefixes with one colon and those with
// two are distinct: consumers test the whole prefix text.
namespace mivora::CandidateId {

inline constexpr std::string_view app = "app::";
inline constexpr std::string_view window = "win::";
inline constexpr std::string_view tab = "tab::";
inline constexpr std::string_view visit = "visit::";
inline constexpr std::string_view frame = "frame::";
inline constexpr std::string_view tabSnapshot = "tabsnap::";
inline constexpr std::string_view activitySegment = "activity-segment::";
inline constexpr std::string_view clip = "clip::";
inline constexpr std::string_view command = "cmd::";
inline constexpr std::string_view event = "event::";
inline constexpr std::string_view eventNone = "event::none";
inline constexpr std::string_view mail = "mail::";
inline constexpr std::string_view mailAttachment = "mailatt::";
inline constexpr std::string_view codeDefinition = "codedef::";
inline constexpr std::string_view codeUse = "codeuse::";
inline constexpr std::string_view purge = "purge::";
inline constexpr std::string_view purgeSummary = "purge::summary";
inline constexpr std::string_view purgeFile = "purge::file::";
inline constexpr std::string_view purgeInstaller = "purge::installer::";
inline constexpr std::string_view webOpenWith = "web_open_with::";
inline constexpr std::string_view openTabAction = "action_open_tab::";
inline constexpr std::string_view toggle = "toggle:";
inline constexpr std::string_view shortcut = "shortcut:";
inline constexpr std::string_view calculation = "calc:result";

// Joins a prefix and its parts with the "::" separator: make(tab, {"org.x", "3", "1"}).
std::string make(std::string_view prefix, std::initializer_list<std::string_view> parts);

}  // namespace mivora::CandidateId
