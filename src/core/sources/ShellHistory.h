#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"

// The user's zsh, bash and fish histories as one list of commands, newest first, and the git
// commands among them that cloned a repository. Files are only read, never written, and only
// regular files (after following a link): a history variable naming a device or a pipe reads
// nothing. The last full read is kept for the process and reused while no history file changed.
// Any thread; the cache is locked only while it is read or replaced.
namespace mivora::ShellHistory {

// One command offered to search. Its text lies in the list that holds it: the list that
// `commands` hands out keeps all its commands' texts in one piece, so a million commands cost
// no million allocations; a list made elsewhere keeps its texts alive itself.
struct Command {
  std::string_view text;  // trimmed at both ends; a command of several lines keeps its line feeds
  std::optional<Date> date;  // where the file dates it
  std::size_t order = 0;     // position of its entry among all files' entries; higher is later

  friend bool operator==(const Command&, const Command&) = default;
};

enum class Kind { zsh, bash, fish };

struct HistoryFile {
  std::filesystem::path path;
  Kind kind;

  friend bool operator==(const HistoryFile&, const HistoryFile&) = default;
};

// One entry as a parser produced it: raw text and optional date.
struct Entry {
  std::string text;
  std::optional<Date> date;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// Where the histories live: the home folder and the XDG data folder (fish's history is there).
struct Locations {
  std::filesystem::path home;
  std::filesystem::path dataHome;

  // $HOME and $XDG_DATA_HOME (or its default), read now.
  static Locations forCurrentUser();
  // A home folder with the data folder at its default place.
  static Locations forHome(const std::filesystem::path& home);
};

// At most this much of the end of each file is read.
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
// Longer commands (pasted blobs) are left out, judged as they were run: before their secrets
// are masked, which never reads them.
inline constexpr std::size_t kMaxCommandCharacters = 2000;

// All commands of all history files, each with its secrets masked (`SecretMasker`:
// "export GITHUB_TOKEN=••••", "mysql -p••••"), de-duplicated (the latest occurrence wins) and newest
// first. Never fails: unreadable files contribute nothing. The list is shared with the cache
// and later callers, never changed.
std::shared_ptr<const std::vector<Command>> commands(const Locations& locations);

// The commands as the last `commands` call read them, without looking at the files again;
// null before any call.
std::shared_ptr<const std::vector<Command>> loadedCommands();

// The regular history files in discovery order: $HISTFILE (read at each call, "~" expanded),
// ".zsh_history", the "*.history" files of ".zsh_sessions", ".bash_history" and
// "<data home>/fish/fish_history", each file once.
std::vector<HistoryFile> historyFiles(const Locations& locations);

// The entries of a zsh or bash file's text: zsh extended-history lines (": <time>:<d>;cmd")
// dated, bash "#<epoch>" lines dating the command after them, backslash continuations joined.
std::vector<Entry> parseZshOrBash(std::string_view text);
// The entries of a fish history file: "- cmd: " lines with "\n" unescaped, dated by "  when: ".
std::vector<Entry> parseFish(std::string_view text);

// The commands in the list's order: newer first when both are dated, else the later entry
// first. The rule is not transitive across dated and undated commands, so a stable merge sort
// applies it.
void sortNewestFirst(std::vector<Command>& commands);

// Whether a command of the list ran the word as its program, letter case aside: its first word
// ("mysql_upgrade --force"), or the one behind settings and the programs that run another
// ("sudo mysql_secure_installation", `CommandWord`).
bool startsACommand(const std::vector<Command>& commands, std::string_view word);

// The folder that a `git clone` command made: its explicit target, else the repository's last
// path piece without ".git". Nothing for any other command or one naming no folder.
std::optional<std::string> clonedFolderName(std::string_view command);

}  // namespace mivora::ShellHistory
