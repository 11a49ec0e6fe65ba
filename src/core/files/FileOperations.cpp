#include "core/files/FileOperations.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "core/runtime/Uuid.h"
#include "platform/FileMover.h"
#include "platform/Trash.h"

namespace mivora {
namespace fs = std::filesystem;
namespace {

using Outcome = FileMover::Outcome;
using Links = FileMover::Links;

// A free name can be taken between choosing it and moving there; the choice is made again
// this many times before the move is given up.
constexpr int kPlacementAttempts = 8;

std::string quoted(const std::string& name) { return "“" + name + "”"; }

// A share gone away or failing: told apart from an item that is not there.
FileOperationError notAnswering(const std::string& name) {
  return FileOperationError::failed("Couldn’t reach " + quoted(name) +
                                    ": the storage it’s on isn’t answering");
}

// The item's status; what is not there is missing, unless its storage is not answering.
FileStatus statusOfItem(FileMover& files, const fs::path& path, const std::string& name) {
  if (auto status = files.status(path, Links::notFollowed)) return *status;
  if (files.waits(path)) throw notAnswering(name);
  throw FileOperationError::missing(name);
}

// The URL's path without trailing slashes, so that its parent is the folder holding it.
fs::path pathOf(const Url& url) {
  std::string path = url.filePath();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return fs::path(path).lexically_normal();
}

Url urlOf(const fs::path& path) { return Url::fromFilePath(path.string()); }

// Renames within a folder through a temporary name. When the second step fails the item is
// moved back to its old name; false either way.
bool renameInTwoSteps(FileMover& files, const fs::path& from, const fs::path& to) {
  const fs::path temporary = from.parent_path() / randomUuid();
  if (files.rename(from, temporary) != Outcome::moved) return false;
  if (files.rename(temporary, to) == Outcome::moved) return true;
  files.rename(temporary, from);
  return false;
}

// Moves `from` to a free place chosen by `place` (asked again when the place is taken before
// the move), copying across file systems. The place it went to, or nothing; `failedAs` tells
// how the last try ended (`movedPartly` too, when it went there in part).
template <typename ChoosePlace>
std::optional<fs::path> moveToFreePlace(FileMover& files, const fs::path& from, ChoosePlace place,
                                        Outcome& failedAs) {
  failedAs = Outcome::failed;
  for (int attempt = 0; attempt < kPlacementAttempts; ++attempt) {
    const fs::path target = place();
    Outcome outcome = files.rename(from, target);
    if (outcome == Outcome::crossDevice) outcome = files.copyThenDelete(from, target);
    if (outcome == Outcome::moved || outcome == Outcome::movedPartly) {
      failedAs = outcome;
      return target;
    }
    failedAs = outcome;
    if (outcome != Outcome::destinationExists) return std::nullopt;
  }
  return std::nullopt;
}

// Why a move of the item named `name` to `destination` did not happen.
FileOperationError couldNotMove(FileMover& files, Outcome failedAs, const fs::path& destination,
                                const std::string& name, const FileOperationError& otherwise) {
  if (failedAs == Outcome::copiedSourceWaits) {
    return FileOperationError::failed("Copied " + quoted(name) + " to " +
                                      quoted(destination.filename().string()) +
                                      ", but couldn’t remove the original: the storage it’s on "
                                      "isn’t answering");
  }
  if (failedAs != Outcome::waits) return otherwise;
  return notAnswering(files.waits(destination) ? destination.filename().string() : name);
}

struct NameParts {
  std::string base;
  std::string extension;  // without its dot; empty when there is none
};

// "report.pdf" → report, pdf; "Notes" → Notes; ".profile" → .profile (a leading dot marks a
// hidden name, not an extension).
NameParts split(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

void validate(const std::string& name) {
  if (name.empty()) throw FileOperationError::invalidName("A name can’t be empty");
  if (name == "." || name == ".." ||
      name.find_first_of(std::string_view("/:\0", 3)) != std::string::npos)
    throw FileOperationError::invalidName("A name can’t contain “/” or “:”");
}

bool isFolderInside(const fs::path& folder, const fs::path& item) {
  const std::string inner = folder.string();
  const std::string outer = item.string();
  return inner == outer ||
         (inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/');
}

}  // namespace

FileOperations::FileOperations(Services services) : services_(std::move(services)) {}

MoveRecord FileOperations::recordOf(MoveRecord::Kind kind, const Url& origin,
                                    const Url& current) const {
  return MoveRecord{
      .kind = kind, .origin = origin, .current = current, .date = services_.clock->now()};
}

MoveRecord FileOperations::trash(const Url& item) const {
  const fs::path path = pathOf(item);
  const std::string name = item.lastPathComponent();
  statusOfItem(*services_.files, path, name);
  const auto trashed = services_.trash->moveToTrash(path);
  if (!trashed && services_.files->waits(path)) throw notAnswering(name);
  if (!trashed) throw FileOperationError::failed("Couldn’t move " + quoted(name) + " to the Trash");
  return recordOf(MoveRecord::Kind::trash, item, urlOf(*trashed));
}

MoveRecord FileOperations::rename(const Url& item, std::string_view newName) const {
  const std::string name = text::trimmedWhitespace(newName);
  validate(name);
  const auto& files = services_.files;
  const fs::path from = pathOf(item);
  const std::string oldName = item.lastPathComponent();
  const FileStatus itemStatus = statusOfItem(*files, from, oldName);
  if (name == oldName) return recordOf(MoveRecord::Kind::rename, item, item);

  const fs::path to = from.parent_path() / name;
  const bool caseOnly = text::lowercased(name) == text::lowercased(oldName);
  // Where case is ignored the item itself answers to the new name; anything else found there
  // is a different item and is never replaced.
  const auto taken = files->status(to, Links::notFollowed);
  if (taken && !(caseOnly && taken->sameEntry(itemStatus)))
    throw FileOperationError::invalidName(quoted(name) + " already exists here");

  const FileOperationError couldNot =
      FileOperationError::failed("Couldn’t rename " + quoted(oldName));
  if (caseOnly) {
    if (!renameInTwoSteps(*files, from, to))
      throw files->waits(from) ? notAnswering(oldName) : couldNot;
  } else if (const Outcome outcome = files->rename(from, to); outcome != Outcome::moved) {
    if (outcome == Outcome::destinationExists)
      throw FileOperationError::invalidName(quoted(name) + " already exists here");
    if (outcome == Outcome::waits) throw notAnswering(oldName);
    throw couldNot;
  }
  return recordOf(MoveRecord::Kind::rename, item, urlOf(to));
}

MoveRecord FileOperations::move(const Url& item, const Url& folder) const {
  const auto& files = services_.files;
  const fs::path from = pathOf(item);
  const std::string name = item.lastPathComponent();
  statusOfItem(*files, from, name);
  const fs::path destination = pathOf(folder);
  const auto folderStatus = files->status(destination, Links::followed);
  if (!folderStatus && files->waits(destination)) throw notAnswering(folder.lastPathComponent());
  if (!folderStatus || !folderStatus->isDirectory)
    throw FileOperationError::failed(quoted(folder.lastPathComponent()) + " isn’t a folder");

  const auto parentStatus = files->status(from.parent_path(), Links::followed);
  if (from.parent_path() == destination || (parentStatus && parentStatus->sameEntry(*folderStatus)))
    return recordOf(MoveRecord::Kind::move, item, item);
  if (isFolderInside(destination, from))
    throw FileOperationError::failed("Can’t move a folder into itself");

  Outcome failedAs = Outcome::failed;
  const auto target = moveToFreePlace(
      *files, from, [&] { return pathOf(uniqueUrl(urlOf(destination / name))); }, failedAs);
  if (!target)
    throw couldNotMove(*files, failedAs, destination, name,
                       FileOperationError::failed("Couldn’t move " + quoted(name)));
  MoveRecord record = recordOf(MoveRecord::Kind::move, item, urlOf(*target));
  record.partial = failedAs == Outcome::movedPartly;
  return record;
}

std::string FileOperations::partlyMovedMessage(const MoveRecord& record) {
  const std::string destination = pathOf(record.current).parent_path().filename().string();
  return "Moved " + quoted(record.origin.lastPathComponent()) + " to " + quoted(destination) +
         ", but what was added to it or changed in it during the move is still in its old place";
}

Url FileOperations::uniqueUrl(const Url& url) const {
  const auto& files = services_.files;
  const fs::path path = pathOf(url);
  if (!files->status(path, Links::notFollowed)) return url;
  const NameParts parts = split(path.filename().string());
  for (std::uint64_t n = 2;; ++n) {
    std::string name = parts.base + " " + std::to_string(n);
    if (!parts.extension.empty()) name += "." + parts.extension;
    const fs::path candidate = path.parent_path() / name;
    if (!files->status(candidate, Links::notFollowed)) return urlOf(candidate);
  }
}

Url FileOperations::undo(const MoveRecord& record) const {
  const auto& files = services_.files;
  const fs::path current = pathOf(record.current);
  const fs::path origin = pathOf(record.origin);
  const FileStatus currentStatus =
      statusOfItem(*files, current, record.current.lastPathComponent());
  files->createFolders(origin.parent_path());

  const FileOperationError couldNot =
      FileOperationError::failed("Couldn’t restore " + quoted(record.origin.lastPathComponent()));
  // A case-only rename where case is ignored: the item itself answers to its old name, so it
  // is renamed back rather than given a free name beside itself.
  const auto originStatus = files->status(origin, Links::notFollowed);
  if (record.kind == MoveRecord::Kind::rename && originStatus &&
      originStatus->sameEntry(currentStatus)) {
    if (!renameInTwoSteps(*files, current, origin)) throw couldNot;
    return record.origin;
  }

  Outcome failedAs = Outcome::failed;
  const auto target = moveToFreePlace(
      *files, current, [&] { return pathOf(uniqueUrl(record.origin)); }, failedAs);
  if (!target)
    throw couldNotMove(*files, failedAs, origin.parent_path(),
                       record.current.lastPathComponent(), couldNot);
  if (record.kind == MoveRecord::Kind::trash) services_.trash->forget(current);
  return urlOf(*target);
}

}  // namespace mivora
