#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"
#include "core/runtime/ManualMainLoop.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/Eventually.h"
#include "platform/Paths.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/InMemoryDefaultsStore.h"
#include "platform/linux/JsonDefaultsStore.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "runtime/FailureLines.h"

namespace mivora {
namespace {

using Stored = std::map<std::string, DefaultsValue>;

struct Fixture {
  explicit Fixture(Stored stored = {})
      : store(std::make_shared<InMemoryDefaultsStore>(std::move(stored))),
        loginItem(std::make_shared<FakeLoginItemService>()) {}
  std::unique_ptr<UserSettings> make() { return std::make_unique<UserSettings>(store, loginItem); }

  std::shared_ptr<InMemoryDefaultsStore> store;
  std::shared_ptr<FakeLoginItemService> loginItem;
};

TEST(UserSettings, aFreshStoreReadsEveryRegisteredDefault) {
  Fixture fixture;
  const auto owned = fixture.make();
  const auto& settings = *owned;
  EXPECT_TRUE(settings.filesEnabled());
  EXPECT_TRUE(settings.applicationsEnabled());
  EXPECT_TRUE(settings.windowsEnabled());
  EXPECT_TRUE(settings.mailEnabled());
  EXPECT_TRUE(settings.clipboardEnabled());
  EXPECT_TRUE(settings.browserTabsEnabled());
  EXPECT_TRUE(settings.calendarContextEnabled());
  EXPECT_TRUE(settings.browserHistoryEnabled());
  EXPECT_TRUE(settings.activityContextEnabled());
  EXPECT_FALSE(settings.visualMivoraEnabled());
  EXPECT_TRUE(settings.visualMivoraExcludedBundleIDs().empty());
  EXPECT_TRUE(settings.visualMivoraExcludedSites().empty());
  EXPECT_FALSE(settings.permissionSetupCompleted());
  EXPECT_TRUE(settings.appleIntelligenceEnabled());
  EXPECT_TRUE(settings.vizaAssistanceEnabled());
  EXPECT_EQ(settings.vizaIdleUnloadInterval(), 90);
  EXPECT_EQ(settings.vizaMaxCandidates(), 24);
  EXPECT_FALSE(settings.vizaPreferredModelIsStandard());
  EXPECT_FALSE(settings.localOnlyMode());
  EXPECT_DOUBLE_EQ(settings.confidenceThreshold(), 0.8);
  EXPECT_DOUBLE_EQ(settings.scoreMarginThreshold(), 0.2);
  EXPECT_TRUE(settings.neverSendClipboardMetadata());
  EXPECT_FALSE(settings.neverSendWindowTitles());
  EXPECT_FALSE(settings.cloudNamesOnly());
  EXPECT_TRUE(settings.learnFromChoices());
  EXPECT_TRUE(settings.learningActive());
  EXPECT_TRUE(settings.showSuggestions());
  EXPECT_TRUE(settings.suggestionsActive());
  EXPECT_FALSE(settings.previewPaneEnabled());
  EXPECT_FALSE(settings.indexingPaused());
  EXPECT_TRUE(settings.indexExcludedFolders().empty());
  EXPECT_TRUE(settings.indexExtraFolders().empty());
  EXPECT_EQ(settings.indexSensitivePatterns(), IndexPolicy::defaultSensitivePatterns());
  EXPECT_EQ(settings.indexSensitivePatterns().size(), 25u);
  EXPECT_EQ(settings.hotkeyKeyCode(), 49u);
  EXPECT_EQ(settings.hotkeyModifiers(), 2048u);
  EXPECT_EQ(settings.hotkeyDisplayName(), "⌥ Space");
  EXPECT_TRUE(settings.autoPasteClipboard());
  EXPECT_FALSE(settings.launchAtLogin());
}

TEST(UserSettings, registersThirtySevenDefaultsButNotTheOnboardingFlag) {
  const auto defaults = UserSettings::registeredDefaults();
  EXPECT_EQ(defaults.size(), 37u);
  EXPECT_EQ(defaults.at("context_calendar_folders"), DefaultsValue(std::vector<std::string>{}));
  EXPECT_TRUE(defaults.contains("ai_ruv_enabled"));
  EXPECT_FALSE(defaults.contains("onboarding_permissions_completed"));
}

TEST(UserSettings, creationRulesCorrectStoredValuesInMemoryOnly) {
  struct Row {
    const char* name;
    Stored stored;
    std::function<void(const UserSettings&)> check;
  };
  const std::vector<Row> rows = {
      {"viza false wins over ruv", {{"ai_viza_enabled", false}, {"ai_ruv_enabled", true}},
       [](const UserSettings& s) { EXPECT_FALSE(s.vizaAssistanceEnabled()); }},
      {"non-Boolean viza falls back to ruv", {{"ai_viza_enabled", std::string("maybe")}, {"ai_ruv_enabled", false}},
       [](const UserSettings& s) { EXPECT_FALSE(s.vizaAssistanceEnabled()); }},
      {"key code and mask of 0 read the defaults",
       {{"general_hotkey_keycode", std::int64_t{0}}, {"general_hotkey_modifiers", std::int64_t{0}}},
       [](const UserSettings& s) {
         EXPECT_EQ(s.hotkeyKeyCode(), 49u);
         EXPECT_EQ(s.hotkeyModifiers(), 2048u);
       }},
      {"key code out of range reads the default", {{"general_hotkey_keycode", std::int64_t{1} << 40}},
       [](const UserSettings& s) { EXPECT_EQ(s.hotkeyKeyCode(), 49u); }},
      {"stored key code is kept", {{"general_hotkey_keycode", std::int64_t{36}}},
       [](const UserSettings& s) { EXPECT_EQ(s.hotkeyKeyCode(), 36u); }},
      {"idle interval and candidate count of 0 read the defaults",
       {{"viza_idle_unload_interval", 0.0}, {"viza_max_candidates", std::int64_t{0}}},
       [](const UserSettings& s) {
         EXPECT_EQ(s.vizaIdleUnloadInterval(), 90);
         EXPECT_EQ(s.vizaMaxCandidates(), 24);
       }},
      {"an empty pattern list stays empty",
       {{"index_sensitive_patterns", std::vector<std::string>{}}},
       [](const UserSettings& s) { EXPECT_TRUE(s.indexSensitivePatterns().empty()); }},
      {"patterns that are not a list read the defaults",
       {{"index_sensitive_patterns", std::string("*.pem")}},
       [](const UserSettings& s) { EXPECT_EQ(s.indexSensitivePatterns().size(), 25u); }},
      {"Boolean-or-true keys read true for a non-Boolean",
       {{"context_activity_enabled", std::int64_t{0}}, {"general_auto_paste_clipboard", std::string("no")}},
       [](const UserSettings& s) {
         EXPECT_TRUE(s.activityContextEnabled());
         EXPECT_TRUE(s.autoPasteClipboard());
       }},
      {"plain Boolean keys read numbers", {{"sources_files_enabled", std::int64_t{0}}},
       [](const UserSettings& s) { EXPECT_FALSE(s.filesEnabled()); }},
      {"a stored list that is not all texts reads empty",
       {{"index_excluded_folders", std::string("[1,2]")}},
       [](const UserSettings& s) { EXPECT_TRUE(s.indexExcludedFolders().empty()); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture fixture(row.stored);
    row.check(*fixture.make());
    for (const auto& [key, value] : row.stored) {
      EXPECT_EQ(fixture.store->storedValue(key), value) << "the store keeps " << key;
    }
  }
}

TEST(UserSettings, everyAssignmentWritesItsKeyAndObserversHearOnlyRealChanges) {
  Fixture fixture;
  const auto owned = fixture.make();
  auto& settings = *owned;
  std::vector<UserSettings::ChangePhase> heard;
  settings.observe("ui_preview_pane", [&heard](UserSettings::ChangePhase phase) { heard.push_back(phase); });

  settings.setPreviewPaneEnabled(false);  // unchanged
  EXPECT_EQ(fixture.store->writeCount("ui_preview_pane"), 1);
  EXPECT_TRUE(heard.empty());

  settings.setPreviewPaneEnabled(true);
  EXPECT_EQ(fixture.store->writeCount("ui_preview_pane"), 2);
  EXPECT_EQ(fixture.store->storedValue("ui_preview_pane"), DefaultsValue(true));
  EXPECT_EQ(heard, (std::vector{UserSettings::ChangePhase::willChange, UserSettings::ChangePhase::didChange}));

  settings.setVizaMaxCandidates(0);
  settings.setHotkeyKeyCode(12);
  settings.setIndexExcludedFolders({"~/Secret/", "~/Secret/"});
  EXPECT_EQ(fixture.store->storedValue("viza_max_candidates"), DefaultsValue(std::int64_t{0}));
  EXPECT_EQ(fixture.store->storedValue("general_hotkey_keycode"), DefaultsValue(std::int64_t{12}));
  EXPECT_EQ(settings.indexExcludedFolders(), (std::vector<std::string>{"~/Secret/", "~/Secret/"}))
      << "lists are kept exactly as assigned";
}

TEST(UserSettings, assigningVizaWritesOnlyItsOwnKey) {
  Fixture fixture;
  const auto owned = fixture.make();
  auto& settings = *owned;
  settings.setRuvAssistanceEnabled(false);
  EXPECT_FALSE(settings.vizaAssistanceEnabled());
  EXPECT_EQ(fixture.store->writeCount("ai_viza_enabled"), 1);
  EXPECT_EQ(fixture.store->writeCount("ai_ruv_enabled"), 0);
}

TEST(UserSettings, activityHookQueuesBothReconfigurationsAfterTheAssignmentEvenWhenUnchanged) {
  Fixture fixture;
  const auto owned = fixture.make();
  auto& settings = *owned;
  ManualMainLoop loop;
  std::vector<std::string> ran;
  settings.setHooks({.mainLoop = &loop,
                     .configureActivityObserver = [&] { ran.push_back("activity"); },
                     .configureVisualCapture = [&] { ran.push_back("visual"); }});

  settings.setActivityContextEnabled(true);  // unchanged
  EXPECT_TRUE(ran.empty()) << "nothing runs inside the assignment";
  EXPECT_EQ(fixture.store->writeCount("context_activity_enabled"), 1);
  loop.runPending();
  EXPECT_EQ(ran, (std::vector<std::string>{"activity", "visual"}));

  ran.clear();
  settings.setVisualMivoraEnabled(true);
  loop.runPending();
  EXPECT_EQ(ran, std::vector<std::string>{"visual"});
}

TEST(UserSettings, hotKeyIsReRegisteredWithBothCurrentValuesAtEachAssignment) {
  Fixture fixture;
  const auto owned = fixture.make();
  auto& settings = *owned;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> registered;
  settings.setHooks({.updateShortcut = [&](std::uint32_t key, std::uint32_t mask) { registered.emplace_back(key, mask); }});
  settings.setHotkeyKeyCode(36);
  settings.setHotkeyModifiers(256);
  settings.setHotkeyModifiers(256);
  EXPECT_EQ(registered, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{36, 2048}, {36, 256}, {36, 256}}));
}

TEST(UserSettings, launchAtLoginFollowsTheLoginItemAndKeepsTheChoiceWhenRegistrationFails) {
  Fixture fixture;
  fixture.loginItem->setStatus(LoginItemService::Status::enabled);
  EXPECT_TRUE(fixture.make()->launchAtLogin());

  Fixture failing;
  failing.loginItem->failure = "not allowed";
  const auto owned = failing.make();
  auto& settings = *owned;
  std::optional<testenv::FailureLines> failures(std::in_place);
  settings.setLaunchAtLogin(true);
  std::vector<std::string> noted = failures->lines();
  failures.reset();
  std::erase_if(noted, [](const std::string& line) { return !line.starts_with("login item: "); });
  EXPECT_EQ(noted, std::vector<std::string>{
                       "login item: updating the registration failed: not allowed"});
  EXPECT_TRUE(settings.launchAtLogin());
  EXPECT_EQ(failing.store->storedValue("general_launch_at_login"), DefaultsValue(true));
  EXPECT_FALSE(failing.make()->launchAtLogin()) << "a restart reads the real status";

  const int requests = failing.loginItem->requests;
  settings.setLaunchAtLogin(true);  // unchanged: no request, no write
  EXPECT_EQ(failing.loginItem->requests, requests);
  EXPECT_EQ(failing.store->writeCount("general_launch_at_login"), 1);
}

TEST(JsonDefaultsStore, keepsTypesAcrossAReopenAndWritesAPrivateFile) {
  const auto file = paths::xdgConfigHome() / "mivora-test" / "defaults.json";
  {
    JsonDefaultsStore store(file);
    store.set("a_bool", false);
    store.set("an_int", std::int64_t{49});
    store.set("a_double", 90.0);
    store.set("a_text", std::string("⌥ Space"));
    store.set("a_list", std::vector<std::string>{"x", "y"});
  }
  JsonDefaultsStore reopened(file);
  reopened.registerDefaults({{"a_bool", true}, {"registered_only", std::int64_t{7}}});
  EXPECT_EQ(reopened.value("a_bool"), DefaultsValue(false));
  EXPECT_EQ(reopened.value("an_int"), DefaultsValue(std::int64_t{49}));
  EXPECT_EQ(reopened.value("a_double"), DefaultsValue(90.0));
  EXPECT_EQ(reopened.value("a_text"), DefaultsValue(std::string("⌥ Space")));
  EXPECT_EQ(reopened.value("a_list"), DefaultsValue(std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(reopened.value("registered_only"), DefaultsValue(std::int64_t{7}));
  EXPECT_EQ(reopened.value("missing"), std::nullopt);
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Settings nested this deep cannot come from this program: the file is damaged.
std::string nestedJson(int levels) {
  return R"({"general_note": )" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

TEST(JsonDefaultsStore, anUnreadableFileIsSetAsideNotOverwritten) {
  namespace fs = std::filesystem;
  const auto writing = [](std::string contents) {
    return [contents](const fs::path& file) { std::ofstream(file) << contents; };
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> make;
    const char* why;
  };
  const Case cases[] = {
      {"not JSON", writing("{not json"), "it holds no settings this program wrote"},
      {"a number no double holds", writing(R"({"general_note": 1e400})"),
       "it holds no settings this program wrote"},
      {"nested a hundred thousand levels", writing(nestedJson(100'000)),
       "it holds no settings this program wrote"},
      {"nested just past the limit", writing(nestedJson(65)),
       "it holds no settings this program wrote"},
      {"a folder in its place",
       [](const fs::path& file) { fs::create_directories(file / "kept"); },
       "it is a folder, not a file"},
      {"a link to a folder",
       [](const fs::path& file) {
         fs::create_directories(file.parent_path() / "elsewhere");
         fs::create_directory_symlink(file.parent_path() / "elsewhere", file);
       },
       "it is a folder, not a file"},
  };
  for (const Case& c : cases) {
    const auto folder = paths::xdgConfigHome() / "mivora-corrupt";
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make(folder / "defaults.json");
    std::optional<testenv::FailureLines> failures(std::in_place);
    JsonDefaultsStore store(folder / "defaults.json");
    std::vector<std::string> noted = failures->lines();
    failures.reset();
    std::erase_if(noted, [](const std::string& line) {
      return !line.starts_with("settings file: ");
    });
    ASSERT_EQ(noted.size(), 1u) << c.name;
    EXPECT_NE(noted.front().find(std::string("(") + c.why + "); it was set aside as " +
                                 (folder / "defaults.json.corrupt-").string()),
              std::string::npos)
        << noted.front();
    EXPECT_EQ(store.value("general_note"), std::nullopt) << c.name;
    store.set("key", true);
    EXPECT_EQ(store.lastWriteFailure(), std::nullopt) << c.name;
    int setAside = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) ++setAside;
    }
    EXPECT_EQ(setAside, 1) << c.name;
    EXPECT_EQ(JsonDefaultsStore(folder / "defaults.json").value("key"), DefaultsValue(true))
        << c.name;
  }
}

TEST(JsonDefaultsStore, nestingAsDeepAsTheLimitIsKept) {
  const auto folder = paths::xdgConfigHome() / "mivora-nested";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "defaults.json") << nestedJson(64);
  JsonDefaultsStore store(folder / "defaults.json");
  EXPECT_EQ(store.value("general_note"),
            DefaultsValue(std::string(64, '[') + std::string(64, ']')));
}

nlohmann::json settingsIn(const std::filesystem::path& file) {
  std::ifstream input(file);
  return nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
}

// As a user edits the file while Orvanta runs: the running program goes on with what it read,
// its next write (a checkbox of General) keeps the keys written by hand, and the next start
// reads them.
TEST(JsonDefaultsStore, keysWrittenByHandWhileTheProgramRunsSurviveItsNextWrite) {
  const auto folder = paths::xdgConfigHome() / "mivora-by-hand";
  std::filesystem::remove_all(folder);
  const auto file = folder / "defaults.json";
  const auto start = [&file] {
    return std::make_unique<UserSettings>(std::make_shared<JsonDefaultsStore>(file),
                                          std::make_shared<FakeLoginItemService>());
  };
  const auto running = start();
  running->setPreviewPaneEnabled(true);
  nlohmann::json edited = settingsIn(file);
  ASSERT_TRUE(edited.is_object());
  edited["ui_show_suggestions"] = false;
  edited["context_calendar_folders"] = {"~/cal/team"};
  std::ofstream(file) << edited.dump(2);

  running->setLearnFromChoices(false);

  EXPECT_TRUE(running->showSuggestions()) << "a running program reads each key once";
  const nlohmann::json written = settingsIn(file);
  EXPECT_EQ(written.value("ui_show_suggestions", true), false) << written.dump(2);
  EXPECT_EQ(written.value("context_calendar_folders", nlohmann::json()),
            nlohmann::json({"~/cal/team"}));
  EXPECT_EQ(written.value("learn_from_choices", true), false);
  const auto restarted = start();
  EXPECT_FALSE(restarted->showSuggestions());
  EXPECT_EQ(restarted->calendarFolders(), std::vector<std::string>{"~/cal/team"});
  EXPECT_FALSE(restarted->learnFromChoices());
  EXPECT_TRUE(restarted->previewPaneEnabled());
}

// Two programs over one settings file (a launcher and the probe, say), each writing its own
// keys at the same time: every key written is in the file.
TEST(JsonDefaultsStore, twoWritersAtOnceKeepEachOthersKeys) {
  const auto folder = paths::xdgConfigHome() / "mivora-two-writers";
  std::filesystem::remove_all(folder);
  const auto file = folder / "defaults.json";
  constexpr int kKeys = 40;
  std::vector<std::thread> writers;
  for (const char* writer : {"first", "second"}) {
    writers.emplace_back([file, writer] {
      JsonDefaultsStore store(file);
      for (int key = 0; key < kKeys; ++key) {
        store.set(std::string(writer) + "_" + std::to_string(key), std::int64_t{key});
      }
    });
  }
  for (auto& writer : writers) writer.join();
  JsonDefaultsStore reopened(file);
  for (const char* writer : {"first", "second"}) {
    for (int key = 0; key < kKeys; ++key) {
      EXPECT_EQ(reopened.value(std::string(writer) + "_" + std::to_string(key)),
                DefaultsValue(std::int64_t{key}))
          << writer << " " << key;
    }
  }
}

// A hand edit left half-done while the program runs is kept aside at its next write, said once,
// and what the program holds is written in its place.
TEST(JsonDefaultsStore, aFileMadeUnreadableWhileTheProgramRunsIsSetAsideAtItsNextWrite) {
  namespace fs = std::filesystem;
  const auto folder = paths::xdgConfigHome() / "mivora-cut-short";
  fs::remove_all(folder);
  const auto file = folder / "defaults.json";
  JsonDefaultsStore store(file);
  store.set("ui_preview_pane", true);
  std::ofstream(file) << R"({"ui_show_suggestions": fal)";
  std::optional<testenv::FailureLines> failures(std::in_place);

  store.set("learn_from_choices", false);

  std::vector<std::string> noted = failures->lines();
  failures.reset();
  std::erase_if(noted, [](const std::string& line) { return !line.starts_with("settings file: "); });
  ASSERT_EQ(noted.size(), 1u) << testing::PrintToString(noted);
  EXPECT_NE(noted.front().find("it was set aside as " + file.string() + ".corrupt-"),
            std::string::npos)
      << noted.front();
  EXPECT_EQ(store.lastWriteFailure(), std::nullopt);
  const nlohmann::json written = settingsIn(file);
  EXPECT_EQ(written, nlohmann::json({{"ui_preview_pane", true}, {"learn_from_choices", false}}));
}

// The lines the failure report gave about the settings file.
std::vector<std::string> settingsFileLines(const testenv::FailureLines& failures) {
  std::vector<std::string> noted = failures.lines();
  std::erase_if(noted, [](const std::string& line) { return !line.starts_with("settings file: "); });
  return noted;
}

// Another writer (a second Orvanta process, say) holds the lock for longer than a write waits
// for it, then puts back the copy it read: the key set meanwhile still reaches the file, once
// the lock is free, and is read at the next start.
TEST(JsonDefaultsStore, aKeySetWhileAnotherWriterHoldsTheLockReachesTheFileAfterIt) {
  const auto folder = paths::xdgConfigHome() / "mivora-held-lock";
  std::filesystem::remove_all(folder);
  const auto file = folder / "defaults.json";
  JsonDefaultsStore(file).set("ui_show_suggestions", false);
  JsonDefaultsStore store(file);
  {
    const FileLock otherWriter(file.string() + ".lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(otherWriter.held());
    const nlohmann::json itsCopy = settingsIn(file);

    store.set("ui_preview_pane", true);

    EXPECT_EQ(store.lastWriteFailure(), std::nullopt) << "the change is shown as saved";
    ASSERT_EQ(AtomicFile::write(file, itsCopy.dump(2)), AtomicFile::Error::none);
  }
  EXPECT_TRUE(platformtest::eventually(
      [&file] { return settingsIn(file).value("ui_preview_pane", false); }))
      << settingsIn(file).dump(2);
  EXPECT_EQ(settingsIn(file), nlohmann::json({{"ui_show_suggestions", false},
                                              {"ui_preview_pane", true}}));
  EXPECT_EQ(JsonDefaultsStore(file).value("ui_preview_pane"), DefaultsValue(true));
}

// A writer that holds the lock until the program ends: the key that could not be written is
// said in the failure log, not left as if saved.
TEST(JsonDefaultsStore, aKeyTheLockKeptFromTheFileUntilTheEndIsSaidInTheFailureLog) {
  const auto folder = paths::xdgConfigHome() / "mivora-lock-kept";
  std::filesystem::remove_all(folder);
  const auto file = folder / "defaults.json";
  JsonDefaultsStore(file).set("ui_show_suggestions", false);
  std::optional<testenv::FailureLines> failures(std::in_place);
  {
    const FileLock otherWriter(file.string() + ".lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(otherWriter.held());
    JsonDefaultsStore store(file);
    store.set("ui_preview_pane", true);
    store.finishWrites();
  }
  const std::vector<std::string> noted = settingsFileLines(*failures);
  failures.reset();
  ASSERT_EQ(noted.size(), 1u) << testing::PrintToString(noted);
  EXPECT_EQ(noted.front(), "settings file: the change of ui_preview_pane could not be written to " +
                               file.string() + ": another program held its lock " +
                               file.string() + ".lock all along");
  EXPECT_EQ(settingsIn(file), nlohmann::json({{"ui_show_suggestions", false}}));
}

// Two hand edits left broken, each followed by a write within one second: each is kept under a
// name of its own, beside a copy set aside before under the name the second would take.
TEST(JsonDefaultsStore, filesSetAsideInOneSecondAreEachKept) {
  namespace fs = std::filesystem;
  const auto folder = paths::xdgConfigHome() / "mivora-aside-twice";
  fs::remove_all(folder);
  const auto file = folder / "defaults.json";
  JsonDefaultsStore store(file);
  store.set("ui_preview_pane", true);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (const auto second : {now, now + 1}) {
    std::ofstream(file.string() + ".corrupt-" + std::to_string(second)) << "set aside before";
  }
  std::optional<testenv::FailureLines> failures(std::in_place);

  std::ofstream(file) << R"({"first edit": )";
  store.set("learn_from_choices", false);
  std::ofstream(file) << R"({"second edit": )";
  store.set("ui_show_suggestions", false);

  const std::vector<std::string> noted = settingsFileLines(*failures);
  failures.reset();
  ASSERT_EQ(noted.size(), 2u) << testing::PrintToString(noted);
  EXPECT_NE(noted[0], noted[1]) << "each names its own copy";
  std::multiset<std::string> copies;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.path().filename().string().starts_with("defaults.json.corrupt-")) continue;
    std::ifstream input(entry.path());
    copies.insert(std::string(std::istreambuf_iterator<char>(input), {}));
  }
  EXPECT_EQ(copies, (std::multiset<std::string>{"set aside before", "set aside before",
                                                R"({"first edit": )", R"({"second edit": )"}));
}

// Settings kept with the user's other dotfiles, the file a link to them: the link stays, and
// the file it leads to gets the write, beside what it held; a link to a file not made yet (the
// dotfiles checked out without it) makes it.
TEST(JsonDefaultsStore, aSettingsFileThatIsALinkIsWrittenThroughIt) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::optional<std::string> kept;  // what the linked file holds; none: not made yet
    nlohmann::json written;
  };
  for (const Case& each :
       {Case{"a link to a file", R"({"ui_show_suggestions": false})",
             {{"ui_show_suggestions", false}, {"ui_preview_pane", true}}},
        Case{"a link to a file not made yet", std::nullopt, {{"ui_preview_pane", true}}}}) {
    SCOPED_TRACE(each.name);
    const auto folder = paths::xdgConfigHome() / "mivora-linked";
    fs::remove_all(folder);
    const auto kept = folder / "dotfiles" / "orvanta.json";
    const auto file = folder / "mivora" / "defaults.json";
    fs::create_directories(kept.parent_path());
    fs::create_directories(file.parent_path());
    if (each.kept) std::ofstream(kept) << *each.kept;
    fs::create_symlink("../dotfiles/orvanta.json", file);
    std::optional<testenv::FailureLines> failures(std::in_place);

    JsonDefaultsStore store(file);
    store.set("ui_preview_pane", true);

    EXPECT_EQ(store.lastWriteFailure(), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_EQ(settingsIn(kept), each.written);
    EXPECT_EQ(settingsFileLines(*failures), std::vector<std::string>{});
    EXPECT_EQ(JsonDefaultsStore(file).value("ui_preview_pane"), DefaultsValue(true));
  }
}

TEST(XdgAutostartLoginItem, registersUnregistersAndHonoursHidden) {
  const auto entry = paths::xdgConfigHome() / "autostart" / "orvanta.desktop";
  XdgAutostartLoginItem item(entry, "/opt/orvanta dir/orvanta");
  EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
  ASSERT_EQ(item.registerItem(), std::nullopt);
  EXPECT_EQ(item.status(), LoginItemService::Status::enabled);
  std::ifstream written(entry);
  std::string contents((std::istreambuf_iterator<char>(written)), {});
  EXPECT_NE(contents.find("Exec=\"/opt/orvanta dir/orvanta\""), std::string::npos);

  std::ofstream(entry, std::ios::app) << "Hidden=true\n";
  EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
  ASSERT_EQ(item.unregisterItem(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(entry));
}

}  // namespace
}  // namespace mivora
