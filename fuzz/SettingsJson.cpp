// The settings file (defaults.json) as the program opens it: the same bytes stand as its own
// file and as the older program's, which the start-up migration copies from; every value is
// then read as each type.
#include <iostream>

#include "FuzzSupport.h"
#include "core/application/DefaultsMigration.h"
#include "platform/DefaultsStore.h"
#include "platform/linux/JsonDefaultsStore.h"

// Every damaged input would print the set-aside notice; the sanitizers report to the descriptor.
[[maybe_unused]] static const bool kNoticesSilenced = (std::cerr.rdbuf(nullptr), true);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  const std::filesystem::path config = fuzz::freshInputFolder();
  const std::string legacyDomain(DefaultsMigration::kLegacyDomain);
  fuzz::writeFile(config / "mivora/defaults.json", fuzz::textOf(data, size));
  fuzz::writeFile(config / legacyDomain / "defaults.json", fuzz::textOf(data, size));

  JsonDefaultsStore store(config / "mivora/defaults.json");
  DefaultsMigration::migrateDefaultsFromOldBundleID(store,
                                                    DefaultsMigration::kMigratingBundleIdentifier);
  const auto legacy = store.persistentDomain(legacyDomain);
  if (!legacy) return 0;
  for (const auto& [key, legacyValue] : *legacy) {
    const std::optional<DefaultsValue> value = store.value(key);
    (void)DefaultsReading::asBool(value);
    (void)DefaultsReading::asInteger(value);
    (void)DefaultsReading::asDouble(value);
    (void)DefaultsReading::asString(value);
    (void)DefaultsReading::asStringList(value);
  }
  return 0;
}
