#include "platform/LargeBlocks.h"

#include <malloc.h>

#include <climits>

namespace mivora {

void mapLargeBlocksApart(std::size_t bytes) {
  // Setting the threshold also ends its adjustment to the blocks freed.
  mallopt(M_MMAP_THRESHOLD, bytes > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                                       : static_cast<int>(bytes));
}

}  // namespace mivora
