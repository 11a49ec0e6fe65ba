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

 private:
  int descriptor_ = -1;  // open exactly while the lock is held
  Outcome outcome_ = Outcome::unavailable;
  std::string problem_;
};

}  // namespace mivora
