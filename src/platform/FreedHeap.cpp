#include "platform/FreedHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mivora {

std::size_t freedHeapBytes() {
#if defined(__GLIBC__)
  return mallinfo2().fordblks;
#else
  return 0;
#endif
}

bool returnFreedHeap(std::size_t atLeast) {
#if defined(__GLIBC__)
  if (freedHeapBytes() < atLeast) return false;
  malloc_trim(0);
  return true;
#else
  (void)atLeast;
  return false;
#endif
}

}  // namespace mivora
