#include "core/model/CapabilityRegistry.h"

#include <array>

#include "core/model/StandInCapability.h"

namespace mivora {
namespace {

struct BuiltInCapability {
  const char* id;
  const char* displayName;
};

// Registration order of the built-in sources. Sources that are not built yet are held by a
// stand-in that answers nothing.
constexpr std::array<BuiltInCapability, 11> kBuiltInCapabilities = {{
    {"browser_tab", "Browser Tab"},
    {"window_search", "Open Windows"},
    {"open_with", "Open With App"},
    {"code_search", "Code & Symbol Search"},
    {"file_search", "Files & Folders"},
    {"app_launcher", "Application Launcher"},
    {"system_action", "System Actions"},
    {"clipboard", "Clipboard History"},
    {"contextual_mivora", "Contextual Search"},
    {"calendar_events", "Calendar Events"},
    {"terminal_history", "Terminal History"},
}};

}  // namespace

CapabilityRegistry::CapabilityRegistry() { registerDefaultCapabilities(); }

void CapabilityRegistry::registerCapability(std::shared_ptr<const MivoraCapability> capability) {
  if (!capability) return;
  std::lock_guard lock(mutex_);
  const std::string& id = capability->id();
  if (!capabilities_.contains(id)) registrationOrder_.push_back(id);
  capabilities_[id] = std::move(capability);
}

std::shared_ptr<const MivoraCapability> CapabilityRegistry::capability(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto entry = capabilities_.find(id);
  return entry == capabilities_.end() ? nullptr : entry->second;
}

std::vector<std::shared_ptr<const MivoraCapability>> CapabilityRegistry::allCapabilities() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<const MivoraCapability>> list;
  list.reserve(registrationOrder_.size());
  for (const auto& id : registrationOrder_) {
    if (const auto entry = capabilities_.find(id); entry != capabilities_.end()) {
      list.push_back(entry->second);
    }
  }
  return list;
}

void CapabilityRegistry::registerDefaultCapabilities() {
  for (const auto& builtIn : kBuiltInCapabilities) {
    registerCapability(std::make_shared<StandInCapability>(builtIn.id, builtIn.displayName));
  }
}

}  // namespace mivora
