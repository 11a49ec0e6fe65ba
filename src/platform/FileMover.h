#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/ProcessWide.h"

namespace mivora {

// What a file-system entry is. Two paths name the same entry when device and inode agree
// (on a file system that ignores case, "notes.txt" and "Notes.txt" do).
struct FileStatus {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool isDirectory = false;
  bool isRegularFile = false;

  bool sameEntry(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
  friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

class FileMover;
template <>
std::shared_ptr<FileMover> platformDefault<FileMover>();

// Moves and renames of the user's files. No operation ever replaces an existing entry: a
// destination that is taken is reported, never overwritten.
class FileMover {
 public:
  enum class Outcome {
    moved,
    destinationExists,  // something is at the destination; nothing changed
    crossDevice,        // source and destination are on different file systems; nothing changed
    failed,             // nothing changed, except where `copyThenDelete` says otherwise
    // Its storage is not answering (judged waiting, or left waiting now): nothing changed, or
    // what was under way may still end once it answers; nothing is lost either way.
    waits,
    // `copyThenDelete` put the complete copy in place, but the source's storage stopped
    // answering while the source was deleted: both may stay.
    copiedSourceWaits,
    // `copyThenDelete` put the complete copy in place and deleted what it copied of the
    // source, but what was added to the source or changed in it while it was copied stays
    // there (with the folders holding it), so nothing that was not copied is lost.
    movedPartly,
  };
  enum class Links { notFollowed, followed };

  virtual ~FileMover() = default;

  // Any thread. The entry at `path` (a symbolic link itself unless `links` follows it); nothing
  // when there is none, it cannot be examined or its storage is not answering (`waits` tells).
  virtual std::optional<FileStatus> status(const std::filesystem::path& path, Links links) = 0;

  // Any thread. Whether the storage holding `path` is judged not answering now; touches nothing.
  virtual bool waits(const std::filesystem::path& path) const = 0;

  // Any thread. Renames `from` to `to` within one file system.
  virtual Outcome rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Any thread. Moves `from` (a file, a link or a whole folder) to `to` on another file system:
  // copies it under a temporary name beside `to`, renames the copy into place, and deletes the
  // source only after the copy is complete, and only what was copied, as it was when copied
  // (`movedPartly` when something new or changed stays). When what was copied cannot be
  // deleted the result is `failed`: a file's copy is then removed again, while a folder whose
  // source was partly deleted keeps both parts, so nothing is lost.
  virtual Outcome copyThenDelete(const std::filesystem::path& from,
                                 const std::filesystem::path& to) = 0;

  // Any thread. Creates the folder and its missing parents; false when it does not exist after.
  virtual bool createFolders(const std::filesystem::path& folder) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<FileMover> shared() { return ProcessWide<FileMover>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<FileMover> service) {
    ProcessWide<FileMover>::setShared(std::move(service));
  }
};

}  // namespace mivora
