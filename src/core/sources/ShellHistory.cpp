#include "core/sources/ShellHistory.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "core/runtime/ClockRange.h"
#include "core/runtime/StableMergeSort.h"
#include "core/runtime/Text.h"
#include "platform/Paths.h"
#include "platform/SafeFileReader.h"

namespace mivora::ShellHistory {
namespace {

namespace fs = std::filesystem;

struct Cache {
  std::string signature;
  std::shared_ptr<const std::vector<Command>> commands;
};

std::mutex cacheMutex;
std::optional<Cache> cache;  // guarded by cacheMutex

// The text read in full as a decimal floating-point number (no spaces).
std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                            std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The text as seconds since 1970; nothing when it is no number or a time the clock cannot hold
// (before 1677 or after 2262), which no shell wrote for a command it ran.
std::optional<Date> dateOf(std::string_view text) {
  const auto value = number(text);
  if (!value || !clockHolds(*value)) return std::nullopt;
  return dateFromSecondsSince1970(*value);
}

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text trimmed of Unicode white space and line breaks (taken over when nothing is trimmed);
// plain ASCII ends avoid ICU.
std::string trimmedCommand(std::string&& text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && isAsciiSpace(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && isAsciiSpace(trimmed.back())) trimmed.remove_suffix(1);
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (!trimmed.empty() && (!ascii(trimmed.front()) || !ascii(trimmed.back()))) {
    return text::trimmedWhitespace(trimmed);
  }
  if (trimmed.size() == text.size()) return std::move(text);
  return std::string(trimmed);
}

bool isBlank(std::string_view text) { return text::trimmedSpacesAndTabs(text).empty(); }

bool tooLong(std::string_view text) {
  return text.size() > kMaxCommandCharacters && text::graphemeCount(text) > kMaxCommandCharacters;
}

// The pieces of the text between line feeds, empty ones kept.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string expandingTilde(const std::string& path, const fs::path& home) {
  if (path == "~") return home.string();
  if (path.starts_with("~/")) return (home / path.substr(2)).string();
  return path;
}

bool isRegularFile(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void addSessionFiles(const fs::path& folder, std::vector<HistoryFile>& candidates) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().ends_with(".history")) {
      candidates.push_back({entry->path(), Kind::zsh});
    }
  }
}

// The content modification time in nanoseconds; 0 when it cannot be read.
long long modificationTime(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000LL + status.st_mtim.tv_nsec;
}

std::string signatureOf(const std::vector<HistoryFile>& files) {
  std::string signature;
  for (const HistoryFile& file : files) {
    if (!signature.empty()) signature += '|';
    signature += file.path.string() + ":" + std::to_string(modificationTime(file.path));
  }
  return signature;
}

std::vector<Entry> entriesOf(const std::vector<HistoryFile>& files) {
  std::vector<Entry> entries;
  entries.reserve(1024);
  for (const HistoryFile& file : files) {
    auto bytes = readLastLines(file.path, kMaxFileBytes);
    if (!bytes) continue;
    const std::string decoded = text::repairedUtf8(*bytes);
    auto parsed = file.kind == Kind::fish ? parseFish(decoded) : parseZshOrBash(decoded);
    if (entries.empty()) {
      entries = std::move(parsed);
    } else {
      entries.reserve(entries.size() + parsed.size());
      std::move(parsed.begin(), parsed.end(), std::back_inserter(entries));
    }
  }
  return entries;
}

// The latest occurrence of each command, walking from the last entry back.
std::vector<Command> latestOccurrences(std::vector<Entry> entries) {
  std::vector<Command> taken;
  // Never grows past this, so the texts the set views stay where they are.
  taken.reserve(entries.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(entries.size());
  for (std::size_t index = entries.size(); index-- > 0;) {
    std::string text = trimmedCommand(std::move(entries[index].text));
    if (text.empty() || tooLong(text) || seen.contains(text)) continue;
    taken.push_back({std::move(text), entries[index].date, index});
    seen.insert(taken.back().text);
  }
  return taken;
}

// The zsh extended-history line ": <start>:<elapsed>;<command>" as its command and date.
Entry extendedHistoryEntry(std::string_view line) {
  const std::size_t semicolon = line.find(';');
  const std::string_view fields = line.substr(2, semicolon - 2);
  std::optional<Date> date;
  std::size_t start = 0;
  while (start < fields.size() && fields[start] == ':') ++start;
  if (start < fields.size()) {
    const std::size_t end = std::min(fields.find(':', start), fields.size());
    date = dateOf(fields.substr(start, end - start));
  }
  return {std::string(line.substr(semicolon + 1)), date};
}

const std::array<std::string_view, 11> kOptionsWithValue = {
    "-b", "--branch", "-o", "--origin", "--depth", "-c", "--config", "--reference", "--filter",
    "-j", "--jobs"};

// The non-empty pieces of the text between any of the separators.
std::vector<std::string_view> tokensBetween(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
    if (end > start) found.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

std::vector<std::string_view> cloneArguments(const std::vector<std::string_view>& words,
                                             std::size_t first) {
  std::vector<std::string_view> positional;
  for (std::size_t index = first; index < words.size(); ++index) {
    const std::string_view word = words[index];
    if (word == "&&" || word == ";" || word == "|") break;
    if (std::find(kOptionsWithValue.begin(), kOptionsWithValue.end(), word) !=
        kOptionsWithValue.end()) {
      ++index;
    } else if (!word.starts_with('-')) {
      positional.push_back(word);
      if (positional.size() == 2) break;
    }
  }
  return positional;
}

// The repository address's last piece between "/" and ":", without ".git".
std::optional<std::string> repositoryFolder(std::string_view address) {
  std::string_view last = address;
  for (const std::string_view piece : tokensBetween(address, "/:")) last = piece;
  if (last.ends_with(".git")) last.remove_suffix(4);
  if (last.empty() || last.find_first_of("/:") != std::string_view::npos) return std::nullopt;
  return std::string(last);
}

}  // namespace

Locations Locations::forCurrentUser() { return {paths::home(), paths::xdgDataHome()}; }

Locations Locations::forHome(const fs::path& home) { return {home, home / ".local/share"}; }

std::vector<HistoryFile> historyFiles(const Locations& locations) {
  std::vector<HistoryFile> candidates;
  const char* variable = std::getenv("HISTFILE");
  if (variable != nullptr && *variable != '\0') {
    const fs::path named = expandingTilde(variable, locations.home);
    // A relative name would be read against whatever folder the launcher started in.
    if (named.is_absolute()) candidates.push_back({named, Kind::zsh});
  }
  candidates.push_back({locations.home / ".zsh_history", Kind::zsh});
  addSessionFiles(locations.home / ".zsh_sessions", candidates);
  candidates.push_back({locations.home / ".bash_history", Kind::bash});
  candidates.push_back({locations.dataHome / "fish/fish_history", Kind::fish});

  std::vector<HistoryFile> files;
  std::set<fs::path> retained;
  for (HistoryFile& candidate : candidates) {
    if (!isRegularFile(candidate.path)) continue;
    std::error_code error;
    fs::path same = fs::canonical(candidate.path, error);
    if (error) same = candidate.path.lexically_normal();
    if (retained.insert(same).second) files.push_back(std::move(candidate));
  }
  return files;
}

std::shared_ptr<const std::vector<Command>> commands(const Locations& locations) {
  const std::vector<HistoryFile> files = historyFiles(locations);
  std::string signature = signatureOf(files);
  {
    std::lock_guard lock(cacheMutex);
    if (cache && cache->signature == signature) return cache->commands;
  }
  std::vector<Command> list = latestOccurrences(entriesOf(files));
  sortNewestFirst(list);
  auto result = std::make_shared<const std::vector<Command>>(std::move(list));
  std::lock_guard lock(cacheMutex);
  cache = Cache{std::move(signature), result};
  return result;
}

std::vector<Entry> parseZshOrBash(std::string_view text) {
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::optional<Entry> pending;
  // The date of a bash "#<epoch>" line, for the command on the next line.
  std::optional<Date> stamped;
  for (const std::string_view line : lines(text)) {
    if (pending) {
      const bool continues = line.ends_with('\\');
      pending->text += '\n';
      pending->text += continues ? line.substr(0, line.size() - 1) : line;
      if (!continues) {
        entries.push_back(std::move(*pending));
        pending.reset();
      }
      continue;
    }
    Entry entry;
    if (line.starts_with(": ") && line.find(';') != std::string_view::npos) {
      entry = extendedHistoryEntry(line);
    } else if (line.starts_with('#') && number(line.substr(1))) {
      stamped = dateOf(line.substr(1));
      continue;
    } else {
      entry = {std::string(line), std::exchange(stamped, std::nullopt)};
    }
    stamped.reset();
    if (entry.text.ends_with('\\')) {
      entry.text.pop_back();
      pending = std::move(entry);
    } else if (!isBlank(entry.text)) {
      entries.push_back(std::move(entry));
    }
  }
  if (pending) entries.push_back(std::move(*pending));
  return entries;
}

std::vector<Entry> parseFish(std::string_view text) {
  constexpr std::string_view kCommand = "- cmd: ";
  constexpr std::string_view kWhen = "  when: ";
  std::vector<Entry> entries;
  for (const std::string_view line : lines(text)) {
    if (line.starts_with(kCommand)) {
      std::string command(line.substr(kCommand.size()));
      for (std::size_t at = command.find("\\n"); at != std::string::npos;
           at = command.find("\\n", at + 1)) {
        command.replace(at, 2, "\n");
      }
      entries.push_back({std::move(command), std::nullopt});
    } else if (line.starts_with(kWhen) && !entries.empty()) {
      if (const auto date = dateOf(line.substr(kWhen.size()))) entries.back().date = date;
    }
  }
  return entries;
}

void sortNewestFirst(std::vector<Command>& commands) {
  // The merge passes move small keys; the commands move once, at the end.
  struct Key {
    std::optional<Date> date;
    std::size_t order;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(commands.size());
  for (std::size_t index = 0; index < commands.size(); ++index) {
    keys.push_back({commands[index].date, commands[index].order, index});
  }
  stableMergeSort(keys, [](const Key& a, const Key& b) {
    if (a.date && b.date) return *a.date > *b.date;
    return a.order > b.order;
  });
  std::vector<Command> sorted;
  sorted.reserve(commands.size());
  for (const Key& key : keys) sorted.push_back(std::move(commands[key.index]));
  commands.swap(sorted);
}

std::optional<std::string> clonedFolderName(std::string_view command) {
  const std::vector<std::string_view> words = tokensBetween(command, " \t");
  const auto git = std::find_if(words.begin(), words.end(), [](std::string_view word) {
    return word == "git" || word.ends_with("/git");
  });
  if (git == words.end()) return std::nullopt;
  const auto position = static_cast<std::size_t>(git - words.begin());
  if (words.size() - position < 3 || words[position + 1] != "clone") return std::nullopt;
  const auto positional = cloneArguments(words, position + 2);
  if (positional.size() >= 2) return std::string(positional[1]);
  if (positional.empty()) return std::nullopt;
  return repositoryFolder(positional[0]);
}

}  // namespace mivora::ShellHistory
