#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime/Date.h"
#include "platform/ProcessWide.h"

namespace mivora {

class UserStorage;
template <>
std::shared_ptr<UserStorage> platformDefault<UserStorage>();

// The one door to what may lie on the user's storage: the home and what it holds, the index's
// roots, calendar folders, projects and their code, the paths activity names, files a row or a
// preview shows. Such storage may be a share whose server went away, where a call waits in the
// kernel where no signal reaches it, or one that answers with an error telling it is gone.
// Every call here knows what the storage judge knows: on storage judged waiting it is passed
// over at once, touching nothing; elsewhere it runs where a wait can be abandoned, and an error
// telling the storage is gone is the judge's. So a caller tells "not there" from "not known
// yet" ("waits": its rows stay, its events are pending), and is never held by the storage.
// Paths are absolute. Any thread.
class UserStorage {
 public:
  enum class Outcome {
    answered,  // the call returned: `value`, or nothing with the errno that tells why
    waits,     // its storage is judged waiting (or failing), or the call was left waiting
    failed,    // the call met an error telling its storage is gone; the judge was told
  };

  template <class T>
  struct Answer {
    Outcome outcome = Outcome::waits;
    std::optional<T> value;  // when answered and found
    int error = 0;           // when answered without a value, or failed: the errno

    bool answered() const { return outcome == Outcome::answered; }
    // Not known now: the storage waits or failed. Neither present nor absent.
    bool pending() const { return outcome != Outcome::answered; }
    // Answered that there is nothing there (or nothing this user may see).
    bool absent() const { return answered() && !value; }
  };

  enum class Kind { file, folder, link, other };

  struct Status {
    Kind kind = Kind::other;
    std::uint64_t size = 0;          // bytes, for a file
    std::optional<Date> modified;    // content modification
    std::optional<Date> changed;     // content or values (a rename, a mode) changed
    friend bool operator==(const Status&, const Status&) = default;
  };

  struct Entry {
    std::string name;
    Kind kind = Kind::other;  // of the entry itself: a link is a link
    // Of the entry itself, when asked for and they could be read.
    std::optional<Status> values;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  virtual ~UserStorage() = default;

  // Whether the storage holding `path` is judged waiting now; touches nothing.
  virtual bool waits(const std::string& path) const = 0;

  // What is at `path`, following links (`followLinks`) or not; nothing when there is nothing.
  virtual Answer<Status> status(const std::string& path, bool followLinks = true) const = 0;
  // The path with every link and ".." resolved; nothing when a part of it is missing.
  virtual Answer<std::string> canonical(const std::string& path) const = 0;
  // Where the link at `path` points, as written; nothing when it is not a link.
  virtual Answer<std::string> readLink(const std::string& path) const = 0;
  // The folder's entries ("." and ".." left out), in no order; with each entry's own values
  // when `withValues` (a call more per entry).
  virtual Answer<std::vector<Entry>> list(const std::string& folder,
                                          bool withValues = false) const = 0;
  // At most the first `maxBytes` bytes of the regular file, not through a link in its last
  // part (ELOOP), nor anything but a regular file (EINVAL). Ask one byte more than a bound to
  // tell whether it cut the file.
  virtual Answer<std::string> read(const std::string& path, std::size_t maxBytes) const = 0;
  // As `read`, from byte `offset` on: nothing past the file's end (an empty text).
  virtual Answer<std::string> readAt(const std::string& path, std::uint64_t offset,
                                     std::size_t maxBytes) const = 0;

  // The value of the extended attribute `name` ("user.xdg.tags") of what is at `path`, of a
  // link's target (`followLinks`) or of the link itself; nothing when it has no such attribute
  // (ENODATA), its file system keeps none (ENOTSUP), there is nothing at `path`, or the value is
  // longer than the most the kernel keeps of one (E2BIG).
  virtual Answer<std::string> attribute(const std::string& path, const std::string& name,
                                        bool followLinks = true) const = 0;

  // Takes one piece of a file; false to read no further.
  using Take = std::function<bool(std::string_view piece)>;
  // The regular file, opened as `read` opens it, handed to `take` in pieces of at most
  // `pieceBytes` (the last one shorter) until its end or until `take` answers false: for files
  // too large to hold. True when it could be read; nothing with the errno when it could not.
  // `take` may run on another thread, never after this returned, so it may touch the caller's
  // own; the caller waits while it runs, and gets what it throws. It only works on what it is
  // handed: its time counts as the storage's, and a wait in it (a lock, another storage) could
  // be taken for the storage not answering.
  virtual Answer<bool> readInPieces(const std::string& path, std::size_t pieceBytes,
                                    const Take& take) const = 0;

  // The process-wide door, over the program's judge, unless a test replaced it.
  static std::shared_ptr<UserStorage> shared() { return ProcessWide<UserStorage>::shared(); }
  // Tests only: replaces the shared door (nullptr restores the program's).
  static void setShared(std::shared_ptr<UserStorage> door) {
    ProcessWide<UserStorage>::setShared(std::move(door));
  }
};

}  // namespace mivora
