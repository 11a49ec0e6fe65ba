#include "platform/linux/XdgAutostartLoginItem.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"

namespace mivora {
namespace {

using Status = LoginItemService::Status;

std::filesystem::path entryFile() { return paths::xdgConfigHome() / "autostart" / "orvanta.desktop"; }

std::filesystem::path executableAt(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "#!/bin/sh\n";
  chmod(file.c_str(), 0755);
  return file;
}

// The program a desktop starts from the written entry, read as GLib reads it: the string
// value's escapes undone, then the field codes ("%%" → "%"), then the shell quoting.
std::vector<std::string> startedCommand(const std::filesystem::path& entry) {
  GKeyFile* file = g_key_file_new();
  std::vector<std::string> command;
  if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    std::string expanded;
    for (const char* c = exec; c != nullptr && *c != '\0'; ++c) {
      if (c[0] == '%' && c[1] == '%') ++c;
      expanded += *c;
    }
    gchar** argv = nullptr;
    if (g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
      for (gchar** argument = argv; *argument != nullptr; ++argument) command.emplace_back(*argument);
      g_strfreev(argv);
    }
    g_free(exec);
  }
  g_key_file_free(file);
  return command;
}

std::string entryLine(const std::filesystem::path& entry, const std::string& key) {
  std::ifstream file(entry);
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(key + "=")) return line;
  }
  return "";
}

// The entry starts the program by name when the "orvanta" on PATH is this program, else by its
// absolute path, quoted and escaped so that the desktop starts exactly that file.
TEST(XdgAutostartLoginItemTest, theEntryStartsThisProgram) {
  const auto root = paths::home() / "login-item";
  const auto installed = executableAt(root / "usr/bin/orvanta");
  executableAt(root / "other/bin/orvanta");
  std::filesystem::create_directories(root / "links");
  std::filesystem::create_symlink(installed, root / "links/orvanta");
  struct Case {
    std::filesystem::path executable;
    std::string searchPath;
    std::string exec;  // the line written
    std::string started;
  };
  const std::string usrBin = (root / "usr/bin").string();
  const std::vector<Case> cases = {
      {installed, "/nonexistent:" + usrBin, "Exec=orvanta", "orvanta"},
      {installed, (root / "links").string(), "Exec=orvanta", "orvanta"},
      // Another orvanta comes first, or none is on PATH.
      {installed, (root / "other/bin").string() + ":" + usrBin, "Exec=" + installed.string(),
       installed.string()},
      {installed, "", "Exec=" + installed.string(), installed.string()},
      {"/opt/orvanta dir/orvanta", "", "Exec=\"/opt/orvanta dir/orvanta\"",
       "/opt/orvanta dir/orvanta"},
      {"/opt/100%/orvanta", "", "Exec=/opt/100%%/orvanta", "/opt/100%/orvanta"},
      {"/opt/it's $HOME/orvanta", "", "Exec=\"/opt/it's \\\\$HOME/orvanta\"",
       "/opt/it's $HOME/orvanta"},
      {"/opt/a\\b \"c\" `d`/orvanta", "", "Exec=\"/opt/a\\\\\\\\b \\\\\"c\\\\\" \\\\`d\\\\`/orvanta\"",
       "/opt/a\\b \"c\" `d`/orvanta"},
      {"/opt/50% off/orvanta", "", "Exec=\"/opt/50%% off/orvanta\"", "/opt/50% off/orvanta"},
      {"/opt/two\nlines/orvanta", "", "Exec=\"/opt/two\\nlines/orvanta\"",
       "/opt/two\nlines/orvanta"},
  };
  for (const Case& c : cases) {
    XdgAutostartLoginItem item(entryFile(), c.executable, c.searchPath);
    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(entryLine(entryFile(), "Exec"), c.exec) << c.executable << " on " << c.searchPath;
    EXPECT_EQ(startedCommand(entryFile()), std::vector<std::string>{c.started}) << c.exec;
    EXPECT_EQ(entryLine(entryFile(), "Icon"), "Icon=orvanta");
    EXPECT_EQ(item.status(), Status::enabled);
  }
  std::filesystem::remove_all(root);
  std::filesystem::remove(entryFile());
}

// Desktops switch a login item off by writing one of two keys into the entry.
TEST(XdgAutostartLoginItemTest, anEntrySwitchedOffByTheDesktopReadsAsOff) {
  struct Case {
    std::string added;
    Status status;
  };
  const std::vector<Case> cases = {
      {"", Status::enabled},
      {"Hidden=true\n", Status::notRegistered},
      {"Hidden=false\n", Status::enabled},
      {"X-GNOME-Autostart-enabled=false\n", Status::notRegistered},
      {"Hidden = true\n", Status::notRegistered},
      // Keys of another group say nothing about the entry.
      {"[Desktop Action Quit]\nName=Quit\nHidden=true\n", Status::enabled},
  };
  XdgAutostartLoginItem item(entryFile(), "/usr/bin/orvanta");
  for (const Case& c : cases) {
    ASSERT_EQ(item.registerItem(), std::nullopt);
    std::string contents;
    {
      std::ifstream written(entryFile());
      contents.assign(std::istreambuf_iterator<char>(written), {});
    }
    // The desktop rewrites the enabled key in place.
    const std::string enabled = "X-GNOME-Autostart-enabled=true\n";
    if (c.added.starts_with("X-GNOME-Autostart-enabled")) {
      contents.replace(contents.find(enabled), enabled.size(), c.added);
    } else {
      contents += c.added;
    }
    std::ofstream(entryFile()) << contents;
    EXPECT_EQ(item.status(), c.status) << c.added;
  }
  std::ofstream(entryFile()) << "not a desktop entry\n";
  EXPECT_EQ(item.status(), Status::notRegistered);
  ASSERT_EQ(item.unregisterItem(), std::nullopt);
  EXPECT_EQ(item.status(), Status::notRegistered);
}

}  // namespace
}  // namespace mivora
