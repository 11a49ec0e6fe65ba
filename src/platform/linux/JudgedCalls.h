#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/StorageJudge.h"

namespace mivora {

// Calls that change the user's files (moves, copies, the Trash) made through the storage judge:
// each runs where a wait can be abandoned, is passed over at once on storage judged waiting,
// and an error it meets that tells its storage is gone is the judge's. Work that runs long
// (a copy's pieces, a folder's entries) tells the judge of each call that returned
// (`StorageJudge::callAnswered`), so it is judged by its progress, not by its length.
// Any thread.
class JudgedCalls {
 public:
  // What the work met that tells its storage cannot be reached.
  struct Failure {
    std::optional<std::string> storage;
    int error = 0;

    // Notes `error`, met by a call on `path` within the work, when it tells of its storage.
    void note(const std::filesystem::path& path, int error);
  };

  explicit JudgedCalls(std::shared_ptr<StorageJudge> judge) : judge_(std::move(judge)) {}

  // Runs `work`, which concerns `path` (absolute) and must own all it touches: it may run on
  // after this returns. Its answer; nothing when its storage waits, was left waiting, or
  // failed (the judge told). Within other work, it is judged on its own when `path` lies on
  // other storage.
  template <class T>
  std::optional<T> run(const std::filesystem::path& path,
                       std::function<T(Failure&)> work) const {
    struct Shared {
      std::optional<T> value;
      Failure failure;
    };
    auto shared = std::make_shared<Shared>();
    const StorageJudge::Answer answer =
        judge_->attempt(path.native(), [shared, work = std::move(work)] {
          shared->value = work(shared->failure);
          StorageJudge::callAnswered();
        });
    if (answer == StorageJudge::Answer::waits) return std::nullopt;
    if (shared->failure.storage) {
      judge_->noteFailed(*shared->failure.storage, shared->failure.error);
      return std::nullopt;
    }
    return std::move(shared->value);
  }

  // Writes all of `bytes` to `fd`, within the work of `run`, telling the judge of each write
  // that returned. False on an error, left in errno.
  static bool writeAll(int fd, std::string_view bytes);

  // Whether the storage holding `path` is judged waiting; touches nothing.
  bool waits(const std::filesystem::path& path) const { return judge_->waits(path.native()); }

 private:
  std::shared_ptr<StorageJudge> judge_;
};

}  // namespace mivora
