#include "core/sources/ShellHistory.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "core/model/SecretMasker.h"
#include "core/runtime/ClockRange.h"
#include "core/runtime/StableMergeSort.h"
#include "core/runtime/Text.h"
#include "core/sources/CommandWord.h"
#include "platform/LargeMemory.h"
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

// Texts made while reading: joined continuation lines, unescaped fish commands, repaired
// bytes. A deque never moves what it holds, so views into them stay valid.
using MadeTexts = std::deque<std::string>;

std::string_view made(MadeTexts& texts, std::string text) {
  return texts.emplace_back(std::move(text));
}

// The command with its secrets masked; the text itself when it holds none.
std::string_view maskedCommand(std::string_view text, MadeTexts& texts) {
  if (!SecretMasker::holdsSecret(text)) return text;
  return made(texts, SecretMasker::masked(std::string(text)));
}

// The text trimmed of Unicode white space and line breaks; plain ASCII ends avoid ICU (and a
// copy).
std::string_view trimmedCommand(std::string_view text, MadeTexts& texts) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (!text.empty() && (!ascii(text.front()) || !ascii(text.back()))) {
    return made(texts, text::trimmedWhitespace(text));
  }
  return text;
}

bool isBlank(std::string_view text) { return text::trimmedSpacesAndTabs(text).empty(); }

bool tooLong(std::string_view text) {
  return text.size() > kMaxCommandCharacters && text::graphemeCount(text) > kMaxCommandCharacters;
}

// Calls `each` with every piece of the text between line feeds, empty ones kept.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
  const char* start = text.data();
  const char* const end = text.data() + text.size();
  for (;;) {
    const auto* lineFeed = static_cast<const char*>(std::memchr(start, '\n', end - start));
    if (lineFeed == nullptr) {
      each(std::string_view(start, end - start));
      return;
    }
    each(std::string_view(start, lineFeed - start));
    start = lineFeed + 1;
  }
}

// The number of line feeds in the text, found by `memchr` (many bytes at a time).
std::size_t lineFeedsIn(std::string_view text) {
  std::size_t count = 0;
  forEachLine(text, [&count](std::string_view) { ++count; });
  return count - 1;
}

// An entry as the reader keeps it: its text where it lies (in a file's text or a made one).
struct EntryView {
  std::string_view text;
  std::optional<Date> date;
};

// A large history's tables are tens of megabytes each, filled at once.
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
using EntryViews = LargeVector<EntryView>;

// The commands of all files as views, with the texts they lie in.
struct ReadEntries {
  std::deque<FileBytes> files;  // each file's text as read
  MadeTexts made;
  EntryViews entries;
};

// A command kept by the de-duplication, as the sort moves it: its entry's date (or kUndated),
// position and the length of its text, 16 bytes.
struct SortKey {
  static constexpr std::int64_t kUndated = std::numeric_limits<std::int64_t>::min();
  std::int64_t ticks;
  std::uint32_t order;  // the entry's index (a file of 64 MiB holds fewer than 2^25 entries)
  std::uint32_t length;  // of the text in bytes (a kept command has at most 2000 characters)

  std::optional<Date> date() const {
    if (ticks == kUndated) return std::nullopt;
    return Date(Date::duration(ticks));
  }
};

// The list handed out, with the one text all its commands view.
struct Listing {
  std::basic_string<char, std::char_traits<char>, LargeAllocator<char>> texts;
  std::vector<Command> commands;
};

// The texts seen so far, as indices of entries: an open-addressing table of 8-byte slots, each
// with its text's hash beside the index, so that a probe reads another entry's text only when
// the hashes agree; a small fraction of what a node-based set of a million texts takes.
class SeenTexts {
 public:
  explicit SeenTexts(const EntryViews& entries) : entries_(entries) {
    std::size_t size = 16;
    while (size < entries.size() + entries.size() / 2) size *= 2;
    slots_.assign(size, Slot{kEmpty, 0});
  }

  // Remembers the text of entries[index]; false when it was seen before.
  bool insert(std::size_t index) {
    const std::string_view text = entries_[index].text;
    const std::size_t hash = std::hash<std::string_view>{}(text);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot].index == kEmpty) {
        slots_[slot] = {static_cast<std::uint32_t>(index), tag};
        return true;
      }
      if (slots_[slot].tag == tag && entries_[slots_[slot].index].text == text) return false;
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    std::uint32_t index;
    std::uint32_t tag;  // the upper half of the text's hash
  };
  const EntryViews& entries_;
  LargeVector<Slot> slots_;
};

std::string expandingTilde(const std::string& path, const fs::path& home) {
  if (path != "~" && !path.starts_with("~/")) return path;
  // As a shell reads it: "~//x" is the home's "x", which appended as "/x" would replace the home.
  const std::size_t inside = path.find_first_not_of('/', 1);
  return inside == std::string::npos ? home.string() : (home / path.substr(inside)).string();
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

void parseZshOrBashInto(std::string_view text, EntryViews& entries, MadeTexts& texts);
void parseFishInto(std::string_view text, EntryViews& entries, MadeTexts& texts);

// Invalid UTF-8 becomes U+FFFD in the entries that hold some. The parsers decide on ASCII bytes
// alone, so repairing each entry gives what repairing the whole text first would.
void repairEntries(EntryViews& entries, std::size_t first, MadeTexts& texts) {
  for (std::size_t index = first; index < entries.size(); ++index) {
    if (!text::isValidUtf8(entries[index].text)) {
      entries[index].text = made(texts, text::repairedUtf8(entries[index].text));
    }
  }
}

// Every file read once into memory, its entries viewing that text.
ReadEntries entriesOf(const std::vector<HistoryFile>& files) {
  ReadEntries read;
  for (const HistoryFile& file : files) {
    auto bytes = readLastLines(file.path, kMaxFileBytes);
    if (!bytes) continue;
    const std::string_view text = read.files.emplace_back(std::move(*bytes)).text();
    const std::size_t first = read.entries.size();
    read.entries.reserve(first + lineFeedsIn(text) + 1);
    if (file.kind == Kind::fish) {
      parseFishInto(text, read.entries, read.made);
    } else {
      parseZshOrBashInto(text, read.entries, read.made);
    }
    if (!text::isValidUtf8(text)) repairEntries(read.entries, first, read.made);
  }
  return read;
}

// The latest occurrence of each command, walking from the last entry back; the entries kept
// have their texts trimmed.
LargeVector<SortKey> latestOccurrences(EntryViews& entries, MadeTexts& texts) {
  LargeVector<SortKey> kept;
  kept.reserve(entries.size());
  SeenTexts seen(entries);
  for (std::size_t index = entries.size(); index-- > 0;) {
    EntryView& entry = entries[index];
    const std::string_view trimmed = trimmedCommand(entry.text, texts);
    // A pasted blob is left out as it is: its length is judged on what the user ran, and the
    // secret check never reads it.
    if (trimmed.empty() || tooLong(trimmed)) continue;
    // Masked before anything keeps or compares it: no store of ours holds a command's secret.
    entry.text = maskedCommand(trimmed, texts);
    if (!seen.insert(index)) continue;
    kept.push_back({entry.date ? entry.date->time_since_epoch().count() : SortKey::kUndated,
                    static_cast<std::uint32_t>(index),
                    static_cast<std::uint32_t>(entry.text.size())});
  }
  return kept;
}

// Newer first when both are dated, else the later entry first, by a stable merge sort (the rule
// is not transitive across dated and undated commands).
template <typename Item>
void sortItemsNewestFirst(std::vector<Item>& items) {
  stableMergeSort(items, [](const Item& a, const Item& b) {
    if (a.date && b.date) return *a.date > *b.date;
    return a.order > b.order;
  });
}

// The keys newest first. When all are dated, or none, the rule is an order and the keys come
// from the de-duplication already nearly sorted (a history is written as it happens): a check
// of one pass suffices for a sorted list, a stable sort of that order for the rest. A mix of
// dated and undated commands keeps the merge sort the rule needs.
void sortKeysNewestFirst(LargeVector<SortKey>& keys) {
  const auto undated = [](const SortKey& key) { return key.ticks == SortKey::kUndated; };
  const bool allUndated = std::all_of(keys.begin(), keys.end(), undated);
  if (allUndated || std::none_of(keys.begin(), keys.end(), undated)) {
    // Undated keys compare by their order, which the de-duplication made descending.
    const auto newer = [allUndated](const SortKey& a, const SortKey& b) {
      return allUndated ? a.order > b.order : a.ticks > b.ticks;
    };
    if (!std::is_sorted(keys.begin(), keys.end(), newer)) {
      std::stable_sort(keys.begin(), keys.end(), newer);
    }
    return;
  }
  stableMergeSort(keys, [](const SortKey& a, const SortKey& b) {
    if (a.ticks != SortKey::kUndated && b.ticks != SortKey::kUndated) return a.ticks > b.ticks;
    return a.order > b.order;
  });
}

// The kept commands, newest first, their texts copied into one text in that order. Returns
// the sorted keys; the files' texts go when the caller's `read` does.
LargeVector<SortKey> keptInOrder(ReadEntries& read, decltype(Listing::texts)& texts) {
  LargeVector<SortKey> keys = latestOccurrences(read.entries, read.made);
  sortKeysNewestFirst(keys);
  std::size_t total = 0;
  for (const SortKey& key : keys) total += key.length;
  texts.reserve(total);
  for (const SortKey& key : keys) texts += read.entries[key.order].text;
  return keys;
}

// Parsing, de-duplication and sorting take time linear in the text read (the sort of a history
// whose times go backwards here and there n·log n in the commands). The kept texts are copied once, into one text the list keeps; the files'
// texts are gone before the list is made.
std::shared_ptr<const std::vector<Command>> sortedCommands(const std::vector<HistoryFile>& files) {
  auto listing = std::make_shared<Listing>();
  LargeVector<SortKey> keys;
  {
    ReadEntries read = entriesOf(files);
    keys = keptInOrder(read, listing->texts);
  }
  const std::string_view texts = listing->texts;
  listing->commands.reserve(keys.size());
  std::size_t start = 0;
  for (const SortKey& key : keys) {
    listing->commands.push_back({texts.substr(start, key.length), key.date(), key.order});
    start += key.length;
  }
  // Shares the listing's life; hands out only its commands.
  return {listing, &listing->commands};
}

// The zsh extended-history line ": <start>:<elapsed>;<command>" as its command and date.
EntryView extendedHistoryEntry(std::string_view line) {
  const std::size_t semicolon = line.find(';');
  const std::string_view fields = line.substr(2, semicolon - 2);
  std::optional<Date> date;
  std::size_t start = 0;
  while (start < fields.size() && fields[start] == ':') ++start;
  if (start < fields.size()) {
    const std::size_t end = std::min(fields.find(':', start), fields.size());
    date = dateOf(fields.substr(start, end - start));
  }
  return {line.substr(semicolon + 1), date};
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
  auto result = sortedCommands(files);
  std::lock_guard lock(cacheMutex);
  cache = Cache{std::move(signature), result};
  return result;
}

std::shared_ptr<const std::vector<Command>> loadedCommands() {
  std::lock_guard lock(cacheMutex);
  return cache ? cache->commands : nullptr;
}

namespace {

// The entries of a zsh or bash text, as views into it where a command is one line.
void parseZshOrBashInto(std::string_view text, EntryViews& entries, MadeTexts& texts) {
  std::optional<std::string> pending;  // the text of a command continued on the next line
  std::optional<Date> pendingDate;
  // The date of a bash "#<epoch>" line, for the command on the next line.
  std::optional<Date> stamped;
  forEachLine(text, [&](std::string_view line) {
    if (pending) {
      const bool continues = line.ends_with('\\');
      *pending += '\n';
      *pending += continues ? line.substr(0, line.size() - 1) : line;
      if (!continues) {
        entries.push_back({made(texts, std::move(*pending)), pendingDate});
        pending.reset();
      }
      return;
    }
    EntryView entry;
    if (line.starts_with(": ") && line.find(';') != std::string_view::npos) {
      entry = extendedHistoryEntry(line);
    } else if (line.starts_with('#') && number(line.substr(1))) {
      stamped = dateOf(line.substr(1));
      return;
    } else {
      entry = {line, std::exchange(stamped, std::nullopt)};
    }
    stamped.reset();
    if (entry.text.ends_with('\\')) {
      pending = std::string(entry.text.substr(0, entry.text.size() - 1));
      pendingDate = entry.date;
    } else if (!isBlank(entry.text)) {
      entries.push_back(entry);
    }
  });
  if (pending) entries.push_back({made(texts, std::move(*pending)), pendingDate});
}

void parseFishInto(std::string_view text, EntryViews& entries, MadeTexts& texts) {
  constexpr std::string_view kCommand = "- cmd: ";
  constexpr std::string_view kWhen = "  when: ";
  forEachLine(text, [&](std::string_view line) {
    if (line.starts_with(kCommand)) {
      const std::string_view command = line.substr(kCommand.size());
      if (command.find("\\n") == std::string_view::npos) {
        entries.push_back({command, std::nullopt});
        return;
      }
      std::string unescaped(command);
      for (std::size_t at = unescaped.find("\\n"); at != std::string::npos;
           at = unescaped.find("\\n", at + 1)) {
        unescaped.replace(at, 2, "\n");
      }
      entries.push_back({made(texts, std::move(unescaped)), std::nullopt});
    } else if (line.starts_with(kWhen) && !entries.empty()) {
      if (const auto date = dateOf(line.substr(kWhen.size()))) entries.back().date = date;
    }
  });
}

std::vector<Entry> owned(const EntryViews& entries) {
  std::vector<Entry> copies;
  copies.reserve(entries.size());
  for (const EntryView& entry : entries) copies.push_back({std::string(entry.text), entry.date});
  return copies;
}

}  // namespace

std::vector<Entry> parseZshOrBash(std::string_view text) {
  EntryViews entries;
  MadeTexts texts;
  parseZshOrBashInto(text, entries, texts);
  return owned(entries);
}

std::vector<Entry> parseFish(std::string_view text) {
  EntryViews entries;
  MadeTexts texts;
  parseFishInto(text, entries, texts);
  return owned(entries);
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
  sortItemsNewestFirst(keys);
  std::vector<Command> sorted;
  sorted.reserve(commands.size());
  for (const Key& key : keys) sorted.push_back(std::move(commands[key.index]));
  commands.swap(sorted);
}

bool startsACommand(const std::vector<Command>& commands, std::string_view word) {
  const std::string wanted = text::lowercased(word);
  if (wanted.empty()) return false;
  return std::ranges::any_of(commands, [&](const Command& command) {
    return text::lowercased(CommandWord::of(command.text)) == wanted;
  });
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
