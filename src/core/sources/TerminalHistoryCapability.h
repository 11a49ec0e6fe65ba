#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/NamedCapability.h"
#include "core/runtime/LockedDictionary.h"
#include "core/sources/ShellHistory.h"
#include "core/store/FileRecord.h"

namespace mivora {

struct IndexPolicy;
class FileCandidateProvider;
class FolderTags;
class MivoraStore;
class RelativeDateFormatter;
class UserSettings;

// The user's shell history as one of the registry's sources: the commands whose words best
// match the request's keywords, newest first, as "cmd::" rows. A `git clone` command is tied to
// the folder it made, found in the file index, so the project's name or description finds the
// command and Return opens a terminal there; the launcher never runs a command, it copies it.
// Immutable apart from its caches (clone folders; the words of the last history list read);
// any number of calls may run at once.
class TerminalHistoryCapability final
    : public NamedCapability<"terminal_history", "Terminal History"> {
 public:
  static constexpr std::size_t kLimit = 25;
  static constexpr std::size_t kMaxClones = 200;
  static constexpr int kIndexMatches = 40;
  static constexpr std::size_t kIdCharacters = 300;
  static constexpr std::size_t kTitleCharacters = 200;
  static constexpr std::size_t kSummaryCharacters = 160;
  static constexpr double kLocalScore = 0.8;

  // The folder a clone command made and what its project says about itself.
  struct Clone {
    std::filesystem::path folder;
    std::string about;  // the description, a space, the project's meta text

    friend bool operator==(const Clone&, const Clone&) = default;
  };
  // Folder names already looked up, with what was found (nothing: no folder), for the process.
  using CloneCache = LockedDictionary<std::string, std::optional<Clone>>;
  // The clones of the commands, by command text.
  using Clones = std::map<std::string, Clone, std::less<>>;

  // What the source reads besides its own logic; tests replace each.
  struct Environment {
    // The history, newest first.
    std::function<std::shared_ptr<const std::vector<ShellHistory::Command>>()> history;
    // The indexed entries whose text holds the folder name, best first.
    std::function<std::vector<FileRecord>(const std::string& name)> indexedEntries;
    // The project's description and meta text, joined by a space.
    std::function<std::string(const std::filesystem::path& folder)> projectAbout;
    std::shared_ptr<CloneCache> cloneCache;
    // The user's home folder, written "~" in subtitles.
    std::function<std::filesystem::path()> home;
    // Tells a command's date in subtitles ("3 hours ago").
    std::shared_ptr<const RelativeDateFormatter> dates;

    // The user's history files, the index of the file provider `files` gives (made on first
    // use), the project catalogue under the index policy of `settings`, one clone cache for
    // the whole program and `dates`.
    static Environment forCurrentUser(std::function<FileCandidateProvider&()> files,
                                      std::shared_ptr<UserSettings> settings,
                                      std::shared_ptr<const RelativeDateFormatter> dates);
  };

  explicit TerminalHistoryCapability(Environment environment);

  // Reads the intent's time range and keywords and the context's reference date; the query
  // text and slots make no difference. A time range drops undated commands.
  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

  // The clone folders of the first 200 clone commands, by command text. Each folder name is
  // asked of the index once for the life of the cache, found or not, unless storage the
  // answer needed waits: then it is asked again on a later request.
  Clones resolveClones(const std::vector<ShellHistory::Command>& commands) const;

  // The words of each command, in the list's order.
  using CommandWords = std::vector<std::vector<std::string>>;

  // The commands matching the most terms (word matching with light stemming over the command,
  // its clone folder's path and about), in their given order, at most `limit`; without terms
  // the first `limit`. `words`, when given, holds the words of each command, split beforehand.
  static std::vector<ShellHistory::Command> rank(const std::vector<ShellHistory::Command>& commands,
                                                 const std::vector<std::string>& terms,
                                                 const Clones& clones,
                                                 std::size_t limit,
                                                 const CommandWords* words = nullptr);

  // The folders and files of the index whose text holds the name, in the index's order (at most
  // `kIndexMatches`).
  static std::vector<FileRecord> indexedEntries(MivoraStore& store, const std::string& name);
  // What the project in the folder says about itself: its description, a space, its meta text
  // (with the folder's tags as `tags` reads them).
  static std::string projectAbout(const std::filesystem::path& folder,
                                  const std::filesystem::path& home, const IndexPolicy& policy,
                                  FolderTags& tags);

  static SearchCandidate candidate(const ShellHistory::Command& command,
                                   const std::optional<Clone>& clone, Date now,
                                   const std::filesystem::path& home,
                                   const RelativeDateFormatter& dates);

 private:
  // The clone folder of that name; `settled` turns false when storage it looked at waits, so
  // the answer may be missing what that storage holds.
  std::optional<Clone> lookUpClone(const std::string& name, bool& settled) const;
  // The words of the history's commands, split once per list the history gives.
  std::shared_ptr<const CommandWords> wordsOf(
      const std::shared_ptr<const std::vector<ShellHistory::Command>>& history) const;

  Environment environment_;
  mutable std::mutex wordsMutex_;
  mutable std::weak_ptr<const std::vector<ShellHistory::Command>> wordsHistory_;  // guarded
  mutable std::shared_ptr<const CommandWords> words_;                            // guarded
};

}  // namespace mivora
