// The scan of the Downloads folder: one shallow listing, copies by name and by contents,
// stale installers and large files.
#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <system_error>

#include "core/files/DownloadsPurgeService.h"
#include "core/files/IdenticalFiles.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "platform/FileEnumerator.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace fs = std::filesystem;
namespace {

constexpr std::chrono::seconds kStaleAge{2'592'000};         // 30 days
constexpr std::int64_t kLargeFileBytes = 104'857'600;        // 100 MiB; larger is large
constexpr std::int64_t kContentComparisonFloorBytes = 4096;  // larger files are compared
// Lower-case: disk images and packages, and the Linux ones (".AppImage" becomes "appimage").
const std::set<std::string> kInstallerExtensions = {"dmg",      "pkg",        "iso", "deb",
                                                    "rpm",      "appimage",   "flatpakref",
                                                    "snap"};

struct ListedFile {
  std::string path;
  std::string name;
  std::int64_t size = 0;
  Date date;
  // A name with a line break cannot travel in a summary row's newline-joined paths, so such a
  // file is never offered as a copy.
  bool groupable = true;
};

struct NameParts {
  std::string stem;
  std::string extension;  // without its dot, its case kept
};

NameParts split(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The regular files directly inside `folder`, in listing order; nothing when it cannot be
// listed.
std::optional<std::vector<ListedFile>> listFiles(FileEnumerator& listing, const fs::path& folder,
                                                Date now) {
  const auto walk = listing.walk(folder.string());
  if (!walk) return std::nullopt;
  std::vector<ListedFile> files;
  while (const FileEnumerator::Entry* entry = walk->next()) {
    walk->skipDescendants();
    if (!entry->values || !entry->values->isRegularFile) continue;
    const auto status = UserStorage::shared()->status(entry->path);
    if (!status.value) continue;
    const std::uint64_t size = status.value->size;
    const std::string name = fs::path(entry->path).filename().string();
    files.push_back({.path = entry->path,
                     .name = name,
                     .size = static_cast<std::int64_t>(size),
                     .date = entry->values->modified.value_or(entry->values->created.value_or(now)),
                     .groupable = name.find('\n') == std::string::npos});
  }
  return files;
}

// The name of the file a copy's name points back to ("report (1).pdf" → "report.pdf",
// "notes - Copy.txt" → "notes.txt"), matched without regard to case.
std::optional<std::string> originalNameOf(const std::string& name) {
  static const std::regex kCopyName(R"(^(.+?)(?:\s*\((\d+)\)|\s*-\s*Copy(?:\s*\((\d+)\))?)$)",
                                    std::regex::ECMAScript | std::regex::icase);
  const NameParts parts = split(name);
  std::smatch match;
  if (!std::regex_match(parts.stem, match, kCopyName)) return std::nullopt;
  std::string original = match[1].str();
  if (!parts.extension.empty()) original += "." + parts.extension;
  return original;
}

Url urlOf(const ListedFile& file) { return Url::fromFilePath(file.path); }

class Analysis {
 public:
  Analysis(std::vector<ListedFile> files, Date now)
      : files_(std::move(files)), grouped_(files_.size(), false), cutoff_(now - kStaleAge) {}

  PurgeAnalysis run() {
    sortBySizeAndSpotInstallers();
    groupCopiesByName();
    groupCopiesByContents();
    result_.totalReclaimableBytes = result_.duplicateBytes() + ungroupedInstallerBytes();
    return std::move(result_);
  }

 private:
  void sortBySizeAndSpotInstallers() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const ListedFile& file = files_[i];
      bySize_[file.size].push_back(i);
      const std::string extension = text::lowercased(split(file.name).extension);
      if (kInstallerExtensions.contains(extension) && file.date < cutoff_) {
        staleInstallers_.push_back(i);
        result_.staleInstallers.push_back(urlOf(file));
      }
      if (file.size > kLargeFileBytes) result_.largeFiles.push_back(urlOf(file));
    }
  }

  // A copy's name only nominates it: it joins the file it names when their contents are the
  // same, whatever their size.
  void groupCopiesByName() {
    std::map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < files_.size(); ++i) byName.emplace(files_[i].name, i);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const ListedFile& copy = files_[i];
      if (grouped_[i] || !copy.groupable) continue;
      const auto originalName = originalNameOf(copy.name);
      if (!originalName) continue;
      const auto found = byName.find(*originalName);
      if (found == byName.end() || found->second == i) continue;
      const ListedFile& original = files_[found->second];
      if (!original.groupable || original.size != copy.size ||
          !identicalFiles(original.path, copy.path))
        continue;
      result_.duplicateGroups.push_back(
          {.original = urlOf(original), .duplicates = {urlOf(copy)}, .size = copy.size});
      grouped_[i] = true;
      grouped_[found->second] = true;
    }
  }

  void groupCopiesByContents() {
    for (const auto& [size, members] : bySize_) {
      if (size <= kContentComparisonFloorBytes || members.size() < 2) continue;
      std::vector<std::size_t> open;
      for (const std::size_t member : members) {
        if (!grouped_[member] && files_[member].groupable) open.push_back(member);
      }
      if (open.size() < 2) continue;
      std::vector<std::string> paths;
      for (const std::size_t member : open) paths.push_back(files_[member].path);
      for (const auto& identical : identicalFileClasses(paths)) {
        std::vector<std::size_t> group;
        for (const std::size_t index : identical) group.push_back(open[index]);
        addContentGroup(std::move(group), size);
      }
    }
  }

  // The file with the shortest name stays; among equal lengths the first listed.
  void addContentGroup(std::vector<std::size_t> group, std::int64_t size) {
    std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
      return text::graphemeCount(files_[a].name) < text::graphemeCount(files_[b].name);
    });
    DuplicateGroup duplicates{.original = urlOf(files_[group.front()])};
    for (std::size_t i = 1; i < group.size(); ++i)
      duplicates.duplicates.push_back(urlOf(files_[group[i]]));
    duplicates.size = size * static_cast<std::int64_t>(duplicates.duplicates.size());
    for (const std::size_t member : group) grouped_[member] = true;
    result_.duplicateGroups.push_back(std::move(duplicates));
  }

  std::int64_t ungroupedInstallerBytes() const {
    std::int64_t bytes = 0;
    for (const std::size_t installer : staleInstallers_) {
      if (!grouped_[installer]) bytes += files_[installer].size;
    }
    return bytes;
  }

  const std::vector<ListedFile> files_;
  std::vector<bool> grouped_;
  const Date cutoff_;
  std::map<std::int64_t, std::vector<std::size_t>> bySize_;  // indices in listing order
  std::vector<std::size_t> staleInstallers_;
  PurgeAnalysis result_;
};

}  // namespace

PurgeAnalysis DownloadsPurgeService::analyzeDownloads(const std::optional<Url>& directory) const {
  const fs::path folder = directory ? fs::path(directory->filePath()) : downloadsFolder();
  const Date now = services_.clock->now();
  auto files = listFiles(*services_.listing, folder, now);
  if (!files) return {};
  return Analysis(std::move(*files), now).run();
}

}  // namespace mivora
