#pragma once

#include <cstddef>

namespace mivora {

// Memory this process freed that the allocator still holds. glibc's malloc keeps freed blocks
// in its arenas for the next requests and gives back only what lies at the top of one, so a
// single large piece of work (a long request's search, say) leaves the process at its peak
// size long after the work has ended. Any thread; where the C library has no such count, both
// do nothing.

// The bytes freed and held by the allocator, in all its arenas.
std::size_t freedHeapBytes();

// Gives the whole free pages the allocator holds back to the system (glibc's malloc_trim)
// when it holds at least `atLeast` bytes; true when it did. It walks every arena under its
// lock: callers run it off the main thread, after work that may have freed much.
bool returnFreedHeap(std::size_t atLeast);

}  // namespace mivora
