#pragma once

#include <chrono>
#include <filesystem>
#include <stop_token>

namespace mivora {

// An advisory lock on a file (flock(2)), held by one holder at a time across processes and
// within one: two holders in one process conflict as two processes do. Only holders that ask
// for the lock are kept out; the file's contents are never read or written. The lock goes
// with the holder (its destruction), or with its process, whichever way that ends.
//
// The file is created with mode 0600 when missing and is never deleted: a holder that deleted
// it would let the next one lock a new file beside a waiter still on the old one.
class FileLock {
 public:
  enum class Outcome {
    held,         // the lock is this holder's
    stopped,      // `stop` was requested while another held it
    timedOut,     // another held it for all of `patience`
    unavailable,  // the file could not be opened or locked (a link, a missing folder, …)
  };

  // How often a waiting holder tries again.
  static constexpr std::chrono::milliseconds kRetryInterval{50};

  // Takes the lock on `file`, waiting while another holds it until `stop` is requested or
  // `patience` has passed (0: one try). Any thread.
  FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience,
           std::stop_token stop = {});
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  Outcome outcome() const { return outcome_; }
  bool held() const { return outcome_ == Outcome::held; }

 private:
  int descriptor_ = -1;  // open exactly while the lock is held
  Outcome outcome_ = Outcome::unavailable;
};

}  // namespace mivora
