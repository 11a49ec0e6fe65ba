#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/RecentActivitySource.h"
#include "core/model/IndexPolicy.h"
#include "core/model/RecentItemQuery.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/Date.h"
#include "platform/FileEnumerator.h"

namespace mivora {
class ProvenanceService;
}  // namespace mivora

// The single item an application used most recently: the newest document the activity
// history saw in front of it, or the folder or workspace a code editor reports it had open
// last, or the project folder holding either. Blocking file reads; any thread.
namespace mivora::RecentItemSearch {

// Each source is looked at only this far down its newest-first list.
inline constexpr std::size_t kMaxActivities = 20;
inline constexpr std::size_t kMaxWorkspaces = 20;
// Entries of the configuration folder examined for editor state.
inline constexpr std::size_t kMaxConfigEntries = 500;

inline constexpr std::string_view kActivityEvidence = "most recent recorded app activity";
inline constexpr std::string_view kWorkspaceEvidence = "last active workspace reported by the app";

// The folder or workspace file a code editor last had open.
struct WorkspaceObservation {
  std::string path;  // absolute path of the folder or workspace file
  std::string
      application;  // the editor's configuration folder name, "Code" shown as "Visual Studio Code"
  Date date;        // when the editor's state file changed last; the distant past if unknown

  friend bool operator==(const WorkspaceObservation&, const WorkspaceObservation&) = default;
};

// What the search reads besides the disk: the recorded activities, the file values that date
// the editors' state files and make the results, and where a download came from.
struct Sources {
  RecentActivitySource& activities;
  FileEnumerator& files;
  const ProvenanceService& provenance;
};

// Nothing, or the one newest usable item of the recorded activities and the editors'
// workspaces (an activity wins a tie), carrying in "contextEvidence" why it was chosen and
// "localContextOnly" "true". Paths the policy excludes and paths gone from disk are passed
// over. `now` is handed to the activities; no age limit applies here.
std::vector<SearchCandidate> search(const RecentItemQuery& query, const IndexPolicy& policy,
                                    Date now, const Sources& sources);

// The workspaces that code editors keeping "User/globalStorage/storage.json" in their
// configuration folder report as last open, newest first; with `application`, only editors
// whose name and the application's name contain one another once both are reduced to
// lower-case letters ("VS Code" and "Code" are the same editor). Workspaces that no longer
// exist are left out. Each state file's modification date, as `files` gives it, dates it.
std::vector<WorkspaceObservation> discoverWorkspaceObservations(
    const std::optional<std::string>& application, const std::filesystem::path& configFolder,
    FileEnumerator& files);

}  // namespace mivora::RecentItemSearch
