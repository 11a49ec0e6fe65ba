// The whole understanding of a typed query: analysis, route and plan rules, through the
// program's front door.
#include "FuzzSupport.h"
#include "core/understanding/QueryUnderstanding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  (void)QueryUnderstanding::shared()->fastPlan(fuzz::textOf(data, size), fuzz::fixedNow());
  return 0;
}
