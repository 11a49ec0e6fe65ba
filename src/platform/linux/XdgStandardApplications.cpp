#include "platform/linux/XdgStandardApplications.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/linux/GioApplications.h"
#include "platform/linux/GioHandles.h"

namespace mivora {
namespace {

// Runs in the started program before it executes.
void startOwnSession(gpointer /*unused*/) { setsid(); }

// The command line split into words, its program replaced by the installed file; nothing
// when it does not parse or the program is not installed.
std::optional<std::vector<std::string>> installedCommand(const char* commandLine) {
  if (commandLine == nullptr || *commandLine == '\0') return std::nullopt;
  gchar** words = nullptr;
  if (!g_shell_parse_argv(commandLine, nullptr, &words, nullptr)) return std::nullopt;
  std::vector<std::string> command;
  for (gchar** word = words; *word != nullptr; ++word) command.emplace_back(*word);
  g_strfreev(words);
  const gio::Text program(g_find_program_in_path(command.front().c_str()));
  if (!program) return std::nullopt;
  command.front() = program.get();
  return command;
}

// Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts the program through an intermediate child
// that exits at once, so no zombie is left behind.
bool spawnInOwnSession(const std::vector<std::string>& command, const char* folder) {
  std::vector<char*> arguments;
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  return g_spawn_async(folder, arguments.data(), nullptr, G_SPAWN_DEFAULT, startOwnSession,
                       nullptr, nullptr, nullptr);
}

}  // namespace

std::vector<std::string> XdgStandardApplications::terminalCommand() {
  if (auto chosen = installedCommand(std::getenv("TERMINAL"))) return std::move(*chosen);
  if (auto system = installedCommand(kFallbackTerminal)) return std::move(*system);
  for (const char* known : kKnownTerminals) {
    if (auto installed = installedCommand(known)) return std::move(*installed);
  }
  return {};
}

bool XdgStandardApplications::openTerminal(const std::filesystem::path& folder) {
  const std::vector<std::string> command = terminalCommand();
  if (command.empty()) return false;
  return spawnInOwnSession(command, folder.c_str());
}

bool XdgStandardApplications::composeMail(const std::filesystem::path& attachment) {
  const gio::Text tool(g_find_program_in_path(kMailTool));
  if (!tool || attachment.empty()) return false;
  return spawnInOwnSession({tool.get(), "--attach", attachment.string()}, nullptr);
}

bool XdgStandardApplications::openCalendar() {
  const gio::Object<GAppInfo> calendar(g_app_info_get_default_for_type(kCalendarType, FALSE));
  return calendar && gio::launchInOwnSession(calendar.get(), {});
}

}  // namespace mivora
