#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// What checking texts for secrets (`SecretMasker`, `CredentialText`, `TokenShapes`) has cost
// the calling thread: the bytes of text its searches and walks passed over, each counted once
// per pass. Each thread counts its own, so a count read before and after a check on one thread
// is that check's work alone.
namespace mivora::SecretCheckWork {

std::uint64_t bytesExamined();

// Adds a pass over `bytes` bytes to the calling thread's count.
void examined(std::size_t bytes);

// Counts a search of the text from `from` that found `found` (npos: nothing, after reading the
// rest of the text), and answers `found`.
inline std::size_t searched(std::string_view text, std::size_t from, std::size_t found) {
  const std::size_t end = found == std::string_view::npos ? text.size() : found + 1;
  if (end > from) examined(end - from);
  return found;
}

}  // namespace mivora::SecretCheckWork
