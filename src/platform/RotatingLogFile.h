#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace mivora {

// A small log of one-line records that never grows past twice its limit: each line is appended
// with the UTC time before it, and a file that would pass the limit becomes "<name>.1" (the one
// before is dropped) before the line goes into a new file. The files are 0600 in a folder only
// the user may enter (made so, never through a link). Failures to write are swallowed: a log
// must never fail its caller. Any thread.
class RotatingLogFile {
 public:
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{512} << 10;
  // A longer line is cut to this many bytes.
  static constexpr std::size_t kMaxLineBytes = 1024;

  explicit RotatingLogFile(std::filesystem::path file, std::size_t maxBytes = kDefaultMaxBytes);

  // Adds "<yyyy-mm-ddThh:mm:ssZ> <line>\n"; line breaks and other control characters in the
  // line become spaces, so one call is one line.
  void append(std::string_view line);

  const std::filesystem::path& file() const { return file_; }
  std::filesystem::path previousFile() const;

  // "$XDG_STATE_HOME/orvanta/failures.log".
  static std::filesystem::path failureLogFile();

 private:
  int openForAppending(std::size_t adding);  // under mutex_; -1 when it cannot

  const std::filesystem::path file_;
  const std::size_t maxBytes_;
  std::mutex mutex_;
};

}  // namespace mivora
