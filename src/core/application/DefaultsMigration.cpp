#include "core/application/DefaultsMigration.h"

#include <string>

#include "platform/DefaultsStore.h"

namespace mivora {

void DefaultsMigration::migrateDefaultsFromOldBundleID(
    DefaultsStore& defaults, std::optional<std::string_view> bundleIdentifier) {
  if (!bundleIdentifier || *bundleIdentifier != kMigratingBundleIdentifier) return;
  const std::string migratedKey(kMigratedKey);
  if (DefaultsReading::asBool(defaults.value(migratedKey))) return;
  if (const auto legacy = defaults.persistentDomain(std::string(kLegacyDomain))) {
    for (const auto& [key, value] : *legacy) {
      if (!defaults.value(key)) defaults.set(key, value);
    }
  }
  defaults.set(migratedKey, true);
}

}  // namespace mivora
