#pragma once

#include <memory>
#include <string>

#include "platform/StorageJudge.h"
#include "platform/UserStorage.h"

namespace mivora {

// The door to the user's storage over a storage judge: a path on storage the judge holds
// waiting (or failing) is answered "waits" at once; every other call runs through the judge's
// `attempt`, and an error telling its storage is gone (`StorageJudge::isStorageFailure`) is
// told to the judge (`noteFailed`) and answered "failed". The storage that holds the program's
// own state is never passed over: were it not answering, the program's own state would wait
// with it, and a judgement of it (a share's failure charged to the storage below it once the
// share was unmounted) would pass the whole home over. Any thread.
class JudgedUserStorage : public UserStorage {
 public:
  explicit JudgedUserStorage(std::shared_ptr<StorageJudge> judge);

  bool waits(const std::string& path) const override;
  Answer<Status> status(const std::string& path, bool followLinks = true) const override;
  Answer<std::string> canonical(const std::string& path) const override;
  Answer<std::string> readLink(const std::string& path) const override;
  Answer<std::vector<Entry>> list(const std::string& folder, bool withValues = false) const override;
  Answer<std::string> read(const std::string& path, std::size_t maxBytes) const override;
  Answer<std::string> readAt(const std::string& path, std::uint64_t offset,
                             std::size_t maxBytes) const override;
  Answer<std::string> attribute(const std::string& path, const std::string& name,
                                bool followLinks = true) const override;
  Answer<bool> readInPieces(const std::string& path, std::size_t pieceBytes,
                            const Take& take) const override;

 private:
  // Runs `call` (returning a value, or nothing with errno set) on `path` through the judge.
  template <class T, class Call>
  Answer<T> ask(const std::string& path, Call call) const;

  // Whether `path` is on storage judged waiting other than the program's own.
  bool passesOver(const std::string& path) const;

  const std::shared_ptr<StorageJudge> judge_;
  const std::string ownStorage_;  // the mount point holding the program's state folder
};

}  // namespace mivora
