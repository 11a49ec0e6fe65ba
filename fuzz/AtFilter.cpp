// The "@" word that restricts a search to one kind of result.
#include "FuzzSupport.h"
#include "core/understanding/analysis/AtFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mivora::AtFilter::extract(mivora::fuzz::textOf(data, size));
  return 0;
}
