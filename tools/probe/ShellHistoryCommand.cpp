// mivora-probe shell-history [--home <dir>]
// mivora-probe clone-name <command>
// The shell commands the terminal-history source offers, read from the history files of the
// current user (or of the given home folder, with its data folder at the default place), and
// the folder a `git clone` command made.
#include "core/sources/ShellHistory.h"
#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {

using nlohmann::json;

namespace {

const char* kindName(ShellHistory::Kind kind) {
  switch (kind) {
    case ShellHistory::Kind::zsh: return "zsh";
    case ShellHistory::Kind::bash: return "bash";
    case ShellHistory::Kind::fish: return "fish";
  }
  return "zsh";
}

}  // namespace

json shellHistoryCommand(const Arguments& arguments) {
  if (arguments.size() != 1 && arguments.size() != 3) {
    throw UsageError("usage: shell-history [--home <dir>]");
  }
  const auto home = option(arguments, "--home");
  if (arguments.size() == 3 && !home) throw UsageError("usage: shell-history [--home <dir>]");
  const auto locations = home ? ShellHistory::Locations::forHome(*home)
                              : ShellHistory::Locations::forCurrentUser();
  json files = json::array();
  for (const auto& file : ShellHistory::historyFiles(locations)) {
    files.push_back({{"path", file.path.string()}, {"kind", kindName(file.kind)}});
  }
  const InstantFormatter utc("UTC");
  json commands = json::array();
  for (const auto& command : *ShellHistory::commands(locations)) {
    commands.push_back({{"text", command.text},
                        {"date", command.date ? json(utc.format(*command.date)) : json()},
                        {"order", command.order}});
  }
  return {{"files", files}, {"commands", commands}};
}

json cloneNameCommand(const Arguments& arguments) {
  if (arguments.size() != 2) throw UsageError("usage: clone-name <command>");
  const auto folder = ShellHistory::clonedFolderName(arguments[1]);
  return {{"command", arguments[1]}, {"folder", folder ? json(*folder) : json()}};
}

}  // namespace mivora::probe
