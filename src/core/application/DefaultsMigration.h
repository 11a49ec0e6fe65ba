#pragma once

#include <optional>
#include <string_view>

namespace mivora {

class DefaultsStore;

// Copies the user's settings once from the program's older defaults domain. Runs on the main
// thread before anything reads the settings, so before any defaults are registered.
class DefaultsMigration {
 public:
  static constexpr std::string_view kMigratingBundleIdentifier = "com.orvanta.app";
  static constexpr std::string_view kLegacyDomain = "com.mivora.launcher";
  static constexpr std::string_view kMigratedKey = "migrated_from_com.mivora.launcher";

  // Copies every legacy key that has no value yet and marks the migration done; does nothing
  // when the program runs under another identifier (or none) or the mark is already set.
  static void migrateDefaultsFromOldBundleID(DefaultsStore& defaults,
                                             std::optional<std::string_view> bundleIdentifier);
};

}  // namespace mivora
