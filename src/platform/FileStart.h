#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace mivora {

// The first bytes of a file, read in the program's document reader (a process of its own)
// rather than by the program: a read from storage that stopped answering (a network mount gone
// away) then holds up that process, never a thread of the program, which the kernel would not
// let end until the storage answers, keeping the whole program from ending. A file whose
// storage did not answer is remembered as it is, and not read again until it changes or a long
// while has passed (`DocumentReaders`).
struct FileStart {
  enum class Outcome {
    read,          // `bytes` holds the file's first bytes
    unreadable,    // not a regular file (links are not followed), or it cannot be opened or read
    storageWaits,  // its storage did not answer, now or lately: nothing is read in the program
    noReader,      // no document reader could start: the caller may read the file itself
  };
  Outcome outcome = Outcome::unreadable;
  std::string bytes;
};

// At most `maxBytes` (up to 1 MiB) of the file's first bytes. Blocks until the reader answers,
// or gives up on storage that makes no progress (`DocumentReaders::Limits::imagePatience`).
// Any thread.
FileStart readFileStartAside(const std::filesystem::path& file, std::size_t maxBytes);

}  // namespace mivora
