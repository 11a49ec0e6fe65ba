#pragma once

#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelError.h"

namespace mivora {

// Tells whether a model's files are all in place, for the runtime manager, which loads no
// model that is not.
class VizaModelInstallProvider {
 public:
  virtual ~VizaModelInstallProvider() = default;

  // Any thread; touches the file system. `VizaModelError::notInstalled` with the configuration
  // when a file of the model is missing.
  virtual VizaModelResult<void> verifyInstalled(const VizaModelConfiguration& config) const = 0;
};

}  // namespace mivora
