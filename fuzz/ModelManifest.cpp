// The Local AI model manifest, decoded and, when it decodes, encoded again.
#include "FuzzSupport.h"
#include "core/localai/VizaModelManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  const auto manifest = ModelManifest::decode(fuzz::textOf(data, size));
  if (manifest) (void)manifest.value().encode().dump();
  return 0;
}
