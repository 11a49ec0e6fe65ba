#include "platform/linux/PathEditorCommands.h"

#include <glib.h>
#include <unistd.h>

#include "platform/linux/GioHandles.h"

namespace mivora {
namespace {

// Runs in the started program before it executes.
void startOwnSession(gpointer /*unused*/) { setsid(); }

}  // namespace

bool PathEditorCommands::isInstalled(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return false;
  const gio::Text found(g_find_program_in_path(program.c_str()));
  return static_cast<bool>(found);
}

bool PathEditorCommands::start(const std::vector<std::string>& argv) {
  if (argv.empty() || !isInstalled(argv.front())) return false;
  const gio::Text program(g_find_program_in_path(argv.front().c_str()));
  std::vector<char*> arguments;
  arguments.push_back(program.get());
  for (std::size_t i = 1; i < argv.size(); ++i) {
    arguments.push_back(const_cast<char*>(argv[i].c_str()));
  }
  arguments.push_back(nullptr);
  return g_spawn_async(nullptr, arguments.data(), nullptr, G_SPAWN_DEFAULT, startOwnSession,
                       nullptr, nullptr, nullptr);
}

}  // namespace mivora
