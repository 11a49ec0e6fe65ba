#include "core/sources/TerminalHistoryCapability.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <system_error>
#include <utility>

#include "core/files/FileCandidateProvider.h"
#include "core/model/IndexPolicy.h"
#include "core/model/MetadataKey.h"
#include "core/model/UserSettings.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/runtime/StableMergeSort.h"
#include "core/runtime/Text.h"
#include "core/sources/TextMatch.h"
#include "core/store/MivoraStore.h"
#include "core/store/ProjectCatalog.h"
#include "platform/Paths.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Command = ShellHistory::Command;
using Clone = TerminalHistoryCapability::Clone;

// Nothing while the folder's storage waits.
std::optional<bool> isProjectFolder(const FileRecord& record) {
  if (record.projectRoot == record.path) return true;
  const auto git = UserStorage::shared()->status((fs::path(record.path) / ".git").string());
  if (git.pending()) return std::nullopt;
  return git.value.has_value();
}

std::size_t componentCount(std::string_view path) {
  std::size_t count = 0;
  bool inPiece = false;
  for (const char c : path) {
    if (c != '/' && !inPiece) ++count;
    inPiece = c != '/';
  }
  return count;
}

// The path with the home folder written "~" when it begins with it.
std::string abbreviatingHome(const std::string& path, const fs::path& home) {
  std::string prefix = home.string();
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix.empty() || prefix == "/" || !path.starts_with(prefix)) return path;
  if (path.size() != prefix.size() && path[prefix.size()] != '/') return path;
  return "~" + path.substr(prefix.size());
}

std::string_view firstNonEmptyLine(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) return text.substr(start, end - start);
    start = end + 1;
  }
  return text;
}

// The command with its clone folder's path and what the project says about itself.
std::string matchText(const Command& command, const Clone& clone) {
  return std::string(command.text) + " " + clone.folder.string() + " " + clone.about;
}

}  // namespace

TerminalHistoryCapability::Environment TerminalHistoryCapability::Environment::forCurrentUser(
    std::function<FileCandidateProvider&()> files, std::shared_ptr<UserSettings> settings,
    std::shared_ptr<const RelativeDateFormatter> dates) {
  static const auto programCache = std::make_shared<CloneCache>();
  return {
      .history = [] { return ShellHistory::commands(ShellHistory::Locations::forCurrentUser()); },
      .indexedEntries =
          [files](const std::string& name) {
            const auto store = files().indexStore();
            if (!store) return std::vector<FileRecord>{};
            return TerminalHistoryCapability::indexedEntries(*store, name);
          },
      .projectAbout =
          [files = std::move(files), settings = std::move(settings)](const fs::path& folder) {
            return TerminalHistoryCapability::projectAbout(folder, paths::home(),
                                                           IndexPolicy::fromSettings(*settings),
                                                           *files().indexing().folderTags);
          },
      .cloneCache = programCache,
      .home = paths::home,
      .dates = std::move(dates),
  };
}

TerminalHistoryCapability::TerminalHistoryCapability(Environment environment)
    : environment_(std::move(environment)) {}

std::vector<SearchCandidate> TerminalHistoryCapability::answer(
    const CapabilityRequest& request) const {
  const SearchIntent& intent = request.intent;
  const auto history = environment_.history();
  if (!history) return {};
  std::vector<Command> inRange;
  if (intent.timeRange) {
    std::copy_if(history->begin(), history->end(), std::back_inserter(inRange),
                 [&](const Command& command) {
                   return command.date && intent.timeRange->contains(*command.date);
                 });
  }
  const std::vector<Command>& commands = intent.timeRange ? inRange : *history;
  const auto clones = resolveClones(commands);
  const fs::path home = environment_.home();
  std::shared_ptr<const CommandWords> words;
  if (!intent.timeRange && !intent.keywords.empty()) words = wordsOf(history);
  std::vector<SearchCandidate> candidates;
  for (const Command& command : rank(commands, intent.keywords, clones, kLimit, words.get())) {
    const auto clone = clones.find(command.text);
    candidates.push_back(candidate(
        command, clone == clones.end() ? std::nullopt : std::optional<Clone>(clone->second),
        request.context.referenceDate, home, *environment_.dates));
  }
  return candidates;
}

TerminalHistoryCapability::Clones TerminalHistoryCapability::resolveClones(
    const std::vector<Command>& commands) const {
  Clones clones;
  std::size_t resolved = 0;
  for (const Command& command : commands) {
    if (resolved == kMaxClones) break;
    // Most commands are no clone; this spares them the tokenizing.
    if (command.text.find("clone") == std::string::npos) continue;
    const auto name = ShellHistory::clonedFolderName(command.text);
    if (!name) continue;
    ++resolved;
    std::optional<Clone> clone;
    if (auto cached = environment_.cloneCache->value(*name)) {
      clone = std::move(*cached);
    } else {
      bool settled = true;
      clone = lookUpClone(*name, settled);
      // What storage that waits kept back is looked up again, once it may answer.
      if (settled) environment_.cloneCache->store(*name, clone);
    }
    if (clone) clones.emplace(std::string(command.text), std::move(*clone));
  }
  return clones;
}

std::optional<Clone> TerminalHistoryCapability::lookUpClone(const std::string& name,
                                                            bool& settled) const {
  std::vector<FileRecord> folders = environment_.indexedEntries(name);
  const std::string lowered = text::lowercased(name);
  std::erase_if(folders, [&](const FileRecord& record) {
    return !record.isDirectory || text::lowercased(record.name) != lowered;
  });
  if (folders.empty()) return std::nullopt;
  struct Ranked {
    bool project;
    std::size_t depth;
    const FileRecord* record;
  };
  std::vector<Ranked> ranked;
  for (const FileRecord& folder : folders) {
    const std::optional<bool> project = isProjectFolder(folder);
    settled = settled && project.has_value();
    ranked.push_back({project.value_or(false), componentCount(folder.path), &folder});
  }
  stableMergeSort(ranked, [](const Ranked& a, const Ranked& b) {
    if (a.project != b.project) return a.project;
    return a.depth < b.depth;
  });
  const fs::path folder = ranked.front().record->path;
  Clone clone{folder, environment_.projectAbout(folder)};
  settled = settled && !UserStorage::shared()->waits(folder.string());
  return clone;
}

std::shared_ptr<const TerminalHistoryCapability::CommandWords> TerminalHistoryCapability::wordsOf(
    const std::shared_ptr<const std::vector<Command>>& history) const {
  {
    std::lock_guard lock(wordsMutex_);
    if (words_ && wordsHistory_.lock() == history) return words_;
  }
  auto split = std::make_shared<CommandWords>();
  split->reserve(history->size());
  for (const Command& command : *history) split->push_back(TextMatch::words(command.text));
  std::lock_guard lock(wordsMutex_);
  wordsHistory_ = history;
  words_ = split;
  return split;
}

std::vector<FileRecord> TerminalHistoryCapability::indexedEntries(MivoraStore& store,
                                                                  const std::string& name) {
  const std::vector<std::int64_t> ids = store.matches(name, /*prefix=*/false, kIndexMatches);
  auto records = store.records(ids);
  std::vector<FileRecord> entries;
  for (const std::int64_t id : ids) {
    if (const auto record = records.find(id); record != records.end()) {
      entries.push_back(std::move(record->second));
    }
  }
  return entries;
}

std::string TerminalHistoryCapability::projectAbout(const fs::path& folder, const fs::path& home,
                                                    const IndexPolicy& policy, FolderTags& tags) {
  const ProjectInfo info = ProjectCatalog::info(folder, home, policy, tags);
  return info.description.value_or("") + " " + info.metaText();
}

std::vector<Command> TerminalHistoryCapability::rank(const std::vector<Command>& commands,
                                                     const std::vector<std::string>& terms,
                                                     const Clones& clones,
                                                     std::size_t limit,
                                                     const CommandWords* words) {
  if (terms.empty()) {
    return {commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min(limit, commands.size()))};
  }
  std::vector<std::string> lowered;
  for (const std::string& term : terms) lowered.push_back(text::lowercased(term));
  const TextMatch::Terms prepared(lowered);
  std::vector<std::size_t> scores;
  scores.reserve(commands.size());
  for (std::size_t index = 0; index < commands.size(); ++index) {
    const Command& command = commands[index];
    const auto clone = clones.empty() ? clones.end() : clones.find(command.text);
    if (clone != clones.end()) {
      scores.push_back(prepared.matchedCount(matchText(command, clone->second)));
    } else if (words) {
      scores.push_back(prepared.matchedCountInWords((*words)[index]));
    } else {
      scores.push_back(prepared.matchedCount(command.text));
    }
  }
  const std::size_t best = scores.empty() ? 0 : *std::max_element(scores.begin(), scores.end());
  std::vector<Command> ranked;
  if (best == 0) return ranked;
  for (std::size_t index = 0; index < commands.size() && ranked.size() < limit; ++index) {
    if (scores[index] == best) ranked.push_back(commands[index]);
  }
  return ranked;
}

SearchCandidate TerminalHistoryCapability::candidate(const Command& command,
                                                     const std::optional<Clone>& clone, Date now,
                                                     const fs::path& home,
                                                     const RelativeDateFormatter& dates) {
  std::vector<std::string> subtitle = {"Terminal"};
  if (command.date) {
    subtitle.push_back(dates.localizedStringByCalendarDays(*command.date, now));
  }
  CandidateMetadata metadata = {
      {std::string(MetadataKey::why), std::string(ReasonTag::shellHistory)},
      {std::string(MetadataKey::localSearchText),
       std::string(command.text) + " " + (clone ? clone->about : std::string())}};
  if (clone) {
    subtitle.push_back("→ " + abbreviatingHome(clone->folder.string(), home));
    if (!text::trimmedSpacesAndTabs(clone->about).empty()) {
      metadata.emplace(MetadataKey::projectSummary,
                       text::graphemePrefix(clone->about, kSummaryCharacters));
    }
  }
  return SearchCandidate({
      .id = "cmd::" + text::graphemePrefix(command.text, kIdCharacters),
      .type = SearchCandidateType::terminalCommand,
      .title = text::graphemePrefix(firstNonEmptyLine(command.text), kTitleCharacters),
      .subtitle = text::joined(subtitle, " · "),
      .path = clone ? std::optional<Url>(Url::fromFilePath(clone->folder.string())) : std::nullopt,
      .modifiedAt = command.date,
      .lastOpenedAt = command.date,
      .localScore = kLocalScore,
      .metadata = std::move(metadata),
      .clipboardContent = std::string(command.text),
      .originApp = "Terminal",
  });
}

}  // namespace mivora
