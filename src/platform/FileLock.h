#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace mivora {

// An advisory lock on a file (flock(2)), held by one holder at a time across processes and
// within one: two holders in one process conflict as two processes do. Only holders that ask
// for the lock are kept out; the file's contents are never read or written. The lock goes
// with the holder (its destruction), or with its process, whichever way that ends.
//
// The file is created with mode 0600 when missing and is never deleted: a holder that deleted
// it would let the next one lock a new file beside a waiter still on the old one. Only a
// regular file at that very path serves: a symbolic link there is never followed (so no file
// elsewhere is created or locked through it), and a folder, link or other thing in its place
// leaves the lock unavailable.
//
// A holder whose process has ended but cannot let go (a thread of it stuck in the kernel, on
// storage that stopped answering, keeps its files open while the process is a zombie) is found
// ended by a waiter, which takes the lock over: it puts a new file, locked, in the old one's
// place, and says so (`tookOverFrom`). Take-overs go one at a time, under the lock of the file
// `<file>.takeover` (kept, as the lock file is). Every holder and waiter checks that the file
// it locks or waits on is still the one at the path, and moves to the new one when it is not.
class FileLock {
 public:
  enum class Outcome {
    held,         // the lock is this holder's
    stopped,      // `stop` was requested while another held it
    timedOut,     // another held it for all of `patience`
    unavailable,  // the file could not be opened or locked (a link, a missing folder, …): see
                  // `problem`
  };

  // How often a waiting holder tries again.
  static constexpr std::chrono::milliseconds kRetryInterval{50};
  // How often a waiting holder looks whether the holder has ended.
  static constexpr std::chrono::milliseconds kHolderLookInterval{1000};

  // Takes the lock on `file`, waiting while another holds it until `stop` is requested or
  // `patience` has passed (0: one try). `waiting`, when given, is called once, on this thread,
  // as soon as the first try finds another holder and a wait begins; it must not throw. Any
  // thread.
  FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience,
           std::stop_token stop = {}, const std::function<void()>& waiting = {});
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  Outcome outcome() const { return outcome_; }
  bool held() const { return outcome_ == Outcome::held; }
  // Why the lock is unavailable, in a few words ("a folder is in its place"); empty otherwise.
  const std::string& problem() const { return problem_; }
  // The process the lock was taken over from, which had ended but still held it; 0 when the
  // lock was let go of as usual.
  int tookOverFrom() const { return tookOverFrom_; }

 private:
  // Opens the file at the path; -1 with `problem_` set when it cannot serve.
  int open(const std::filesystem::path& file);
  // Puts a new file, locked by this holder, in place of the one the ended holder keeps (open
  // here as `endedHolders`), unless another waiter is taking it over or already has; whether
  // this holder now holds the lock of the file at the path.
  bool takeOver(const std::filesystem::path& file, int endedHolders);
  bool putLockedFileInPlace(const std::filesystem::path& file);

  int descriptor_ = -1;  // open exactly while the lock is held
  Outcome outcome_ = Outcome::unavailable;
  std::string problem_;
  int tookOverFrom_ = 0;
};

}  // namespace mivora
