#pragma once

#include <cstdint>

namespace mivora {

// The bytes of text the calling thread has cut into characters (`CharacterText`) so far: what
// preparing names and queries for matching has cost on it. Each thread counts its own, so a
// count read before and after a step on one thread is that step's work alone.
std::uint64_t bytesCutIntoCharacters();

}  // namespace mivora
