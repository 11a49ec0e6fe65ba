#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/MivoraCapability.h"

namespace mivora {

// The capabilities by id, in registration order. A new registry starts with the eleven
// built-in sources. Any thread; the lock is never held while a capability runs.
class CapabilityRegistry {
 public:
  CapabilityRegistry();

  // Adds the capability, or swaps it in place of the one registered under the same id (which
  // keeps its position).
  void registerCapability(std::shared_ptr<const MivoraCapability> capability);

  // The capability registered under exactly this id (case-sensitive), or null.
  std::shared_ptr<const MivoraCapability> capability(const std::string& id) const;

  std::vector<std::shared_ptr<const MivoraCapability>> allCapabilities() const;

 private:
  void registerDefaultCapabilities();

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const MivoraCapability>> capabilities_;  // guarded by mutex_
  std::vector<std::string> registrationOrder_;  // guarded by mutex_
};

}  // namespace mivora
