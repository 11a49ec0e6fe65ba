#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/FileMover.h"
#include "platform/linux/JudgedCalls.h"

namespace mivora {

// A copy of a file, a link or a folder tree from one storage to another, made within the work
// of a judged call on the copy's storage (`JudgedCalls::run`): each call on the source is a
// judged call of its own on the source's storage, and each piece written tells the judge the
// copy's storage answered. So either storage stopping is judged by the call that waits, and a
// large file over a slow share is waited for as long as its pieces move.
class JudgedCopy {
 public:
  // One entry of the source as it was when it was copied: a move deletes it only while it is
  // still so, so that what a program wrote meanwhile is never deleted uncopied.
  struct CopiedEntry {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
    bool isFolder = false;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
  };
  // What deleting the copied entries of a source left there.
  enum class Removal {
    removed,  // all of it: the source is gone
    kept,     // what was added or changed since its copy stays, with the folders holding it
    failed,   // something copied could not be deleted
  };

  // Bytes read and written in one call: small enough that a share over a slow link moves one
  // well within the judge's patience.
  static constexpr std::size_t kPieceBytes = 256 * 1024;

  // `copied` receives each source entry once it is copied, a folder after what it holds.
  JudgedCopy(JudgedCalls calls, JudgedCalls::Failure& failure, const std::atomic<bool>& abandoned,
             std::vector<CopiedEntry>& copied)
      : calls_(std::move(calls)), failure_(failure), abandoned_(abandoned), copied_(copied) {}

  // Copies `from` under a temporary name beside `to` and renames the copy into place, never
  // replacing anything: `moved`, `destinationExists`, `failed` or `waits` (the source's
  // storage waits, or the caller abandoned the copy, even once it was in place); nothing is
  // left at `to` or beside it unless it is `moved`. The source is not touched.
  FileMover::Outcome place(const std::filesystem::path& from, const std::filesystem::path& to);

  // Deletes `path` and everything below it (a link itself), telling the judge of each call;
  // false when something stays. Within the work of a judged call on `path`'s storage.
  static bool removeTree(const std::filesystem::path& path, JudgedCalls::Failure& failure);

  // Deletes the source entries `place` copied, the innermost first, each only while it is as it
  // was copied (same inode, size and times); a folder only once it is empty. Within the work of
  // a judged call on the source's storage.
  static Removal removeCopied(const std::vector<CopiedEntry>& copied,
                              JudgedCalls::Failure& failure);

 private:
  enum class Copied { copied, failed, waits };

  Copied copyEntry(const std::filesystem::path& from, const std::filesystem::path& to);
  Copied copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                  unsigned mode);
  Copied copyFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                    unsigned mode);
  Copied copyLink(const std::filesystem::path& from, const std::filesystem::path& to);

  JudgedCalls calls_;
  JudgedCalls::Failure& failure_;  // of the work on the copy's storage
  const std::atomic<bool>& abandoned_;
  std::vector<CopiedEntry>& copied_;
};

}  // namespace mivora
