#pragma once

#include <cstddef>

namespace mivora {

// From now on every heap block of at least `bytes` is a mapping of its own, given back to the
// system as soon as it is freed. By default the C library raises that threshold to the size of
// the large blocks freed so far and serves later ones from its heaps, one per thread, where
// what they leave free is held: pictures decoded one after the other on several threads left
// the launcher hundreds of megabytes larger for good. Call it once, early, on the main thread.
void mapLargeBlocksApart(std::size_t bytes);

}  // namespace mivora
