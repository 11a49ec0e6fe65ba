#include "platform/linux/LinuxFileMover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/StorageJudge.h"
#include "platform/linux/JudgedCopy.h"
#include "platform/linux/NoReplaceRename.h"

namespace mivora {
namespace fs = std::filesystem;
using Failure = JudgedCalls::Failure;

LinuxFileMover::LinuxFileMover(std::shared_ptr<StorageJudge> judge)
    : calls_(judge ? std::move(judge) : StorageJudge::shared()) {}

std::optional<FileStatus> LinuxFileMover::status(const fs::path& path, Links links) {
  const auto found = calls_.run<std::optional<FileStatus>>(
      path, [path, links](Failure& failure) -> std::optional<FileStatus> {
        struct stat status {};
        const int result = links == Links::followed ? ::stat(path.c_str(), &status)
                                                    : ::lstat(path.c_str(), &status);
        if (result != 0) {
          failure.note(path, errno);
          return std::nullopt;
        }
        return FileStatus{.device = status.st_dev,
                          .inode = status.st_ino,
                          .isDirectory = S_ISDIR(status.st_mode),
                          .isRegularFile = S_ISREG(status.st_mode)};
      });
  return found ? *found : std::nullopt;
}

bool LinuxFileMover::waits(const fs::path& path) const { return calls_.waits(path); }

FileMover::Outcome LinuxFileMover::rename(const fs::path& from, const fs::path& to) {
  if (calls_.waits(to)) return Outcome::waits;
  // Across mount points the kernel refuses a rename: not asked, so that a destination on a
  // share that stopped answering holds no call judged on the source's storage.
  if (StorageJudge::storageOf(from.native()) != StorageJudge::storageOf(to.native()))
    return Outcome::crossDevice;
  return calls_
      .run<Outcome>(from,
                    [from, to](Failure& failure) {
                      const Outcome outcome = renameWithoutReplacing(from, to);
                      if (outcome == Outcome::failed) failure.note(from, errno);
                      return outcome;
                    })
      .value_or(Outcome::waits);
}

FileMover::Outcome LinuxFileMover::copyThenDelete(const fs::path& from, const fs::path& to) {
  // Set once the copy is left waiting: if it goes on, it is not put in place.
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  // What the copy read, as it was then: only that is deleted from the source. Owned with the
  // copy, which may go on after it was left waiting.
  auto copied = std::make_shared<std::vector<JudgedCopy::CopiedEntry>>();
  const auto placed =
      calls_.run<Outcome>(to, [calls = calls_, from, to, abandoned, copied](Failure& failure) {
        return JudgedCopy(calls, failure, *abandoned, *copied).place(from, to);
      });
  if (!placed) abandoned->store(true);
  if (!placed || *placed != Outcome::moved) return placed.value_or(Outcome::waits);

  // The copy is complete and in place: what it copied of the source goes. A listing made now
  // would also name what a program wrote into the source since, which was never copied.
  using Removal = JudgedCopy::Removal;
  const auto removed = calls_.run<Removal>(from, [copied](Failure& failure) {
    return JudgedCopy::removeCopied(*copied, failure);
  });
  // Left waiting, the source may still go: the copy stays, so nothing is lost either way.
  if (!removed) return Outcome::copiedSourceWaits;
  if (*removed == Removal::removed) return Outcome::moved;
  if (*removed == Removal::kept) return Outcome::movedPartly;
  // A folder partly deleted keeps both parts; a file that stayed is the only one kept.
  calls_.run<bool>(to, [to](Failure&) {
    struct stat status {};
    if (::lstat(to.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    return ::unlink(to.c_str()) == 0;
  });
  return Outcome::failed;
}

bool LinuxFileMover::createFolders(const fs::path& folder) {
  return calls_
      .run<bool>(folder,
                 [folder](Failure& failure) {
                   std::error_code error;
                   fs::create_directories(folder, error);
                   if (error) failure.note(folder, error.value());
                   return fs::is_directory(folder, error);
                 })
      .value_or(false);
}

}  // namespace mivora
