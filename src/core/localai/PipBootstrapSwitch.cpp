#include "core/localai/PipBootstrapSwitch.h"

#include <cstdlib>
#include <string>

namespace mivora::localai {

bool skipsPipBootstrap(const char* value) {
  return value != nullptr && std::string_view(value) == "1";
}

bool environmentSkipsPipBootstrap() {
  return skipsPipBootstrap(std::getenv(std::string(kWithoutPipVariable).c_str()));
}

}  // namespace mivora::localai
