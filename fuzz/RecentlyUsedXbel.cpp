// The desktop's recently-used list (recently-used.xbel).
#include "FuzzSupport.h"
#include "platform/linux/XbelRecentlyUsedFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  (void)XbelRecentlyUsedFiles(fuzz::inputFile("recently-used.xbel", data, size)).uses();
  return 0;
}
