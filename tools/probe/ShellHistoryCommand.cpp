// mivora-probe shell-history [--home <dir>]
// mivora-probe clone-name <command>
// The shell commands the terminal-history source offers, read from the history files of the
// current user (or of the given home folder, with its data folder at the default place), and
// the folder a `git clone` command made.
#include <ostream>
#include <string_view>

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

// Written as it is read: a history of a million commands would otherwise be held twice more,
// as JSON values and as their text. The output is what `dump(2)` of the same object gives.
void shellHistoryCommand(const Arguments& arguments, std::ostream& out) {
  if (arguments.size() != 1 && arguments.size() != 3) {
    throw UsageError("usage: shell-history [--home <dir>]");
  }
  const auto home = option(arguments, "--home");
  if (arguments.size() == 3 && !home) throw UsageError("usage: shell-history [--home <dir>]");
  const auto locations = home ? ShellHistory::Locations::forHome(*home)
                              : ShellHistory::Locations::forCurrentUser();
  const auto files = ShellHistory::historyFiles(locations);
  const auto commands = ShellHistory::commands(locations);
  const InstantFormatter utc("UTC");
  const auto quoted = [](std::string_view text) { return json(std::string(text)).dump(); };
  out << "{\n  \"commands\": [";
  const char* separator = "\n";
  for (const auto& command : *commands) {
    out << separator << "    {\n      \"date\": "
        << (command.date ? quoted(utc.format(*command.date)) : "null")
        << ",\n      \"order\": " << command.order << ",\n      \"text\": " << quoted(command.text)
        << "\n    }";
    separator = ",\n";
  }
  out << (commands->empty() ? "]" : "\n  ]") << ",\n  \"files\": [";
  separator = "\n";
  for (const auto& file : files) {
    out << separator << "    {\n      \"kind\": " << quoted(kindName(file.kind))
        << ",\n      \"path\": " << quoted(file.path.string()) << "\n    }";
    separator = ",\n";
  }
  out << (files.empty() ? "]" : "\n  ]") << "\n}\n";
}

json cloneNameCommand(const Arguments& arguments) {
  if (arguments.size() != 2) throw UsageError("usage: clone-name <command>");
  const auto folder = ShellHistory::clonedFolderName(arguments[1]);
  return {{"command", arguments[1]}, {"folder", folder ? json(*folder) : json()}};
}

}  // namespace mivora::probe
