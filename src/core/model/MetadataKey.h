#pragma once

#include <string_view>

// The vocabulary of candidate metadata: the keys that producers write and consumers read,
// and the reason tags carried in "why". Keys are case-sensitive lower camel case; a key is
// left out rather than written empty, except "projectRoot" and "addedAt" of index rows and
// "isDir", which also writes "false".
namespace mivora::MetadataKey {

inline constexpr std::string_view why = "why";                        // list of reason tags, "|"
inline constexpr std::string_view section = "section";                // title of the list section
inline constexpr std::string_view openedPhrase = "openedPhrase";      // "opened yesterday"
inline constexpr std::string_view isDir = "isDir";                    // flag, also "false"
inline constexpr std::string_view folder = "folder";                  // name of the holding folder
inline constexpr std::string_view projectRoot = "projectRoot";        // path, may be empty
inline constexpr std::string_view addedAt = "addedAt";                // time, may be empty
inline constexpr std::string_view description = "description";        // project description
inline constexpr std::string_view domain = "domain";                  // host name
inline constexpr std::string_view service = "service";                // download source's name
inline constexpr std::string_view contentMatchScore = "contentMatchScore";  // real
inline constexpr std::string_view contentHit = "contentHit";  // flag: a keyword is in its text
inline constexpr std::string_view definesSymbol = "definesSymbol";  // flag: its code declares one
inline constexpr std::string_view action = "action";  // "purge_downloads" or "trash_file"
inline constexpr std::string_view openWithAppPath = "openWithAppPath";
inline constexpr std::string_view openWithLine = "openWithLine";  // integer
inline constexpr std::string_view openWithAppName = "openWithAppName";
inline constexpr std::string_view targetUrl = "targetUrl";
inline constexpr std::string_view browserTabAction = "browserTabAction";  // "openNewTab"
inline constexpr std::string_view calculationResult = "calculationResult";
inline constexpr std::string_view systemToggle = "systemToggle";  // a SystemToggle's text
inline constexpr std::string_view shortcutName = "shortcutName";
inline constexpr std::string_view browserTab = "browserTab";  // flag
inline constexpr std::string_view browserBundleId = "browserBundleId";
inline constexpr std::string_view browserName = "browserName";
inline constexpr std::string_view windowId = "windowId";  // integer
inline constexpr std::string_view tabIndex = "tabIndex";  // integer
inline constexpr std::string_view tabURL = "tabURL";
inline constexpr std::string_view axTabKey = "axTabKey";  // list, "|", at most 1024 characters
inline constexpr std::string_view parentWindowTitle = "parentWindowTitle";
inline constexpr std::string_view eventWhen = "eventWhen";
inline constexpr std::string_view eventCalendar = "eventCalendar";
inline constexpr std::string_view eventLocation = "eventLocation";
inline constexpr std::string_view eventAttendees = "eventAttendees";  // list, ", "
inline constexpr std::string_view eventNotes = "eventNotes";
inline constexpr std::string_view projectSummary = "projectSummary";
inline constexpr std::string_view localSearchText = "localSearchText";
// integer: the user-perceived characters of a copy whose `clipboardContent` is only its opening
inline constexpr std::string_view clipboardLength = "clipboardLength";
inline constexpr std::string_view visualEvidence = "visualEvidence";      // flag
inline constexpr std::string_view contextEvidence = "contextEvidence";
inline constexpr std::string_view localContextOnly = "localContextOnly";  // flag
inline constexpr std::string_view preview = "preview";  // the text a preview shows
inline constexpr std::string_view contextScore = "contextScore";          // real, 0…1
inline constexpr std::string_view sessionDuration = "sessionDuration";    // real, seconds
inline constexpr std::string_view activitySession = "activitySession";    // flag: a work segment
inline constexpr std::string_view browserProfile = "browserProfile";  // a visit's profile name
inline constexpr std::string_view chunkType = "chunkType";  // "code" for code search rows
inline constexpr std::string_view symbol = "symbol";        // a code row's name
inline constexpr std::string_view language = "language";    // a code row's language id

}  // namespace mivora::MetadataKey

namespace mivora::ReasonTag {

inline constexpr std::string_view calendarEvent = "calendar-event";
inline constexpr std::string_view shellHistory = "shell-history";
inline constexpr std::string_view browserVisit = "browser-visit";
inline constexpr std::string_view codeMatch = "code-match";
inline constexpr std::string_view codeUse = "code-use";
inline constexpr std::string_view mailAttachment = "mail-attachment";
inline constexpr std::string_view mailMessage = "mail-message";
inline constexpr std::string_view recentOpen = "recent-open";
inline constexpr std::string_view frequent = "frequent";
inline constexpr std::string_view newFile = "new-file";
inline constexpr std::string_view pickedBefore = "picked-before";
inline constexpr std::string_view date = "date";
inline constexpr std::string_view exactName = "exact-name";
inline constexpr std::string_view activeTab = "active-tab";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view contents = "contents";
inline constexpr std::string_view textInImage = "text-in-image";
inline constexpr std::string_view window = "window";
inline constexpr std::string_view clipboard = "clipboard";
inline constexpr std::string_view source = "source";
inline constexpr std::string_view similar = "similar";
inline constexpr std::string_view contextTime = "context-time";
inline constexpr std::string_view viza = "viza";

}  // namespace mivora::ReasonTag
