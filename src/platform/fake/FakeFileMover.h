#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileMover.h"

namespace mivora {

// An in-memory file system of files and folders (no links), for what the real one cannot
// show in a test: a volume that ignores case, a second device, a rename that fails.
class FakeFileMover final : public FileMover {
 public:
  // On a volume that ignores case, "Notes.txt" names the entry "notes.txt" (ASCII letters).
  explicit FakeFileMover(bool ignoresCase = false) : ignoresCase_(ignoresCase) {}

  // Entries created at or below `top` lie on `device`; everything else on device 1.
  void mount(const std::filesystem::path& top, std::uint64_t device);
  // Adds a file or folder, with the folders above it.
  void addFile(const std::filesystem::path& path);
  void addFolder(const std::filesystem::path& path);
  // Every later `rename` to this path, spelt exactly so, fails.
  void refuseRenamesTo(const std::filesystem::path& path);
  // Everything at or below `top` lies on storage that stopped answering: looks find nothing,
  // moves touching it wait, and nothing there changes.
  void stopAnswering(const std::filesystem::path& top);
  // The next `copyThenDelete` finds a file written at `path` (below what it moves) once it has
  // copied, as a program that writes into a folder while it is moved: the file stays where it
  // is, and the move is `movedPartly`.
  void writeDuringCopy(const std::filesystem::path& path);
  // The paths of all entries as they were last named, sorted.
  std::vector<std::string> entries() const;
  // How many `copyThenDelete` calls moved something.
  int copiesMade() const;

  std::optional<FileStatus> status(const std::filesystem::path& path, Links links) override;
  Outcome rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Outcome copyThenDelete(const std::filesystem::path& from,
                         const std::filesystem::path& to) override;
  bool createFolders(const std::filesystem::path& folder) override;
  bool waits(const std::filesystem::path& path) const override;

 private:
  struct Node {
    std::string path;
    FileStatus status;
  };

  std::string keyOf(const std::filesystem::path& path) const;
  std::uint64_t deviceFor(const std::string& path) const;        // mutex_ held
  void add(const std::filesystem::path& path, bool isFolder);    // mutex_ held
  bool parentIsFolder(const std::filesystem::path& path) const;  // mutex_ held
  bool waitsLocked(const std::filesystem::path& path) const;     // mutex_ held
  // Re-keys the entry at `from` and everything below it to `to`. mutex_ held
  void relocate(const std::string& from, const std::filesystem::path& to, bool newIdentity);

  const bool ignoresCase_;
  mutable std::mutex mutex_;
  std::map<std::string, Node> nodes_;            // by key; guarded by mutex_
  std::map<std::string, std::uint64_t> mounts_;  // guarded by mutex_
  std::set<std::string> refusedDestinations_;    // guarded by mutex_
  std::set<std::string> notAnswering_;           // guarded by mutex_; tops
  std::optional<std::filesystem::path> writtenDuringCopy_;  // guarded by mutex_
  std::uint64_t nextInode_ = 1;                  // guarded by mutex_
  int copies_ = 0;                               // guarded by mutex_
};

}  // namespace mivora
