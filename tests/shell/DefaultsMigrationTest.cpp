#include "core/application/DefaultsMigration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/fake/InMemoryDefaultsStore.h"
#include "platform/linux/JsonDefaultsStore.h"
#include "runtime/FailureLines.h"

namespace mivora {
namespace {

constexpr std::string_view kCurrentId = "com.orvanta.app";
const std::string kLegacy(DefaultsMigration::kLegacyDomain);
const std::string kFlag(DefaultsMigration::kMigratedKey);

// The older settings folder in the test home, emptied of what other tests left there.
std::filesystem::path freshLegacyFolder() {
  const std::filesystem::path folder = paths::xdgConfigHome() / kLegacy;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(DefaultsMigrationTest, copiesOnlyKeysWithoutAValueAndMarksItselfDone) {
  InMemoryDefaultsStore defaults({{"general_hotkey_keycode", std::int64_t{36}}});
  defaults.setPersistentDomain(kLegacy, {{"general_hotkey_keycode", std::int64_t{49}},
                                         {"show_suggestions", false}});
  DefaultsMigration::migrateDefaultsFromOldBundleID(defaults, kCurrentId);
  EXPECT_EQ(defaults.storedValue("general_hotkey_keycode"), DefaultsValue(std::int64_t{36}));
  EXPECT_EQ(defaults.storedValue("show_suggestions"), DefaultsValue(false));
  EXPECT_EQ(defaults.storedValue(kFlag), DefaultsValue(true));
}

TEST(DefaultsMigrationTest, aSecondRunNeverCopiesAgain) {
  InMemoryDefaultsStore defaults;
  DefaultsMigration::migrateDefaultsFromOldBundleID(defaults, kCurrentId);  // no legacy domain
  EXPECT_EQ(defaults.storedValue(kFlag), DefaultsValue(true));
  defaults.setPersistentDomain(kLegacy, {{"show_suggestions", false}});
  DefaultsMigration::migrateDefaultsFromOldBundleID(defaults, kCurrentId);
  EXPECT_FALSE(defaults.storedValue("show_suggestions"));
}

TEST(DefaultsMigrationTest, anotherIdentifierNeitherCopiesNorMarks) {
  for (const std::optional<std::string_view> identifier :
       {std::optional<std::string_view>("com.example.other"), std::optional<std::string_view>()}) {
    InMemoryDefaultsStore defaults;
    defaults.setPersistentDomain(kLegacy, {{"show_suggestions", false}});
    DefaultsMigration::migrateDefaultsFromOldBundleID(defaults, identifier);
    EXPECT_FALSE(defaults.storedValue("show_suggestions"));
    EXPECT_FALSE(defaults.storedValue(kFlag));
  }
}

TEST(DefaultsMigrationTest, readsTheLegacyDomainBesideTheDefaultsFile) {
  const std::filesystem::path config = paths::xdgConfigHome();
  std::ofstream(freshLegacyFolder() / "defaults.json")
      << R"({"hotkey_display_name": "⌃ Space", "index_extra_folders": ["/srv/notes"]})";
  const std::filesystem::path file = config / "mivora-migration" / "defaults.json";
  {
    JsonDefaultsStore defaults(file);
    DefaultsMigration::migrateDefaultsFromOldBundleID(defaults, kCurrentId);
  }
  JsonDefaultsStore reopened(file);
  EXPECT_EQ(reopened.value("hotkey_display_name"), DefaultsValue(std::string("⌃ Space")));
  EXPECT_EQ(reopened.value("index_extra_folders"),
            DefaultsValue(std::vector<std::string>{"/srv/notes"}));
  EXPECT_EQ(reopened.value(kFlag), DefaultsValue(true));
  EXPECT_FALSE(reopened.persistentDomain("../etc"));
}

TEST(DefaultsMigrationTest, anUnreadableLegacyDomainIsIgnored) {
  const std::string cases[] = {
      "{not json",
      R"({"show_suggestions": false, "general_note": 1e400})",
      R"({"show_suggestions": false, "general_note": )" + std::string(100'000, '[') +
          std::string(100'000, ']') + "}",
  };
  const std::filesystem::path config = paths::xdgConfigHome();
  const std::filesystem::path legacy = freshLegacyFolder() / "defaults.json";
  for (const std::string& contents : cases) {
    std::filesystem::create_directories(legacy.parent_path());
    std::ofstream(legacy) << contents;
    const std::filesystem::path file = config / "mivora-unreadable-legacy" / "defaults.json";
    std::filesystem::remove_all(file.parent_path());
    JsonDefaultsStore defaults(file);
    DefaultsMigration::migrateDefaultsFromOldBundleID(defaults, kCurrentId);
    EXPECT_FALSE(defaults.value("show_suggestions")) << contents.substr(0, 60);
    EXPECT_EQ(defaults.value(kFlag), DefaultsValue(true)) << contents.substr(0, 60);
    EXPECT_TRUE(std::filesystem::exists(legacy)) << "the legacy file is left as it is";
  }
  std::filesystem::remove(legacy);
}

TEST(DefaultsMigrationTest, aFolderAtTheLegacyFileIsIgnoredWithALine) {
  const std::filesystem::path legacy = freshLegacyFolder() / "defaults.json";
  std::filesystem::create_directories(legacy / "kept");
  const std::filesystem::path file =
      paths::xdgConfigHome() / "mivora-legacy-folder" / "defaults.json";
  std::filesystem::remove_all(file.parent_path());
  std::optional<testenv::FailureLines> failures(std::in_place);
  JsonDefaultsStore defaults(file);
  DefaultsMigration::migrateDefaultsFromOldBundleID(defaults, kCurrentId);
  std::vector<std::string> noted = failures->lines();
  failures.reset();
  EXPECT_EQ(defaults.value(kFlag), DefaultsValue(true));
  EXPECT_TRUE(std::filesystem::is_directory(legacy / "kept")) << "left as it is";
  EXPECT_NE(std::find(noted.begin(), noted.end(),
                      "settings file: the older settings file " + legacy.string() +
                          " could not be read (it is a folder, not a file); it is left as it is "
                          "and not copied"),
            noted.end())
      << testing::PrintToString(noted);
  std::filesystem::remove_all(legacy);
}

}  // namespace
}  // namespace mivora
