#include "core/application/CommandLine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace mivora {
namespace {

using Action = CommandLine::Action;

CommandLine parsed(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "/usr/bin/orvanta");
  return CommandLine::parse(arguments);
}

TEST(CommandLineTest, eachArgumentListAsksForOneAction) {
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    std::string mistake;
  };
  const std::vector<Case> cases = {
      {{}, Action::start, ""},
      {{"--toggle"}, Action::toggle, ""},
      {{"--help"}, Action::help, ""},
      {{"-h"}, Action::help, ""},
      {{"--version"}, Action::version, ""},
      {{"--toggle", "--version"}, Action::version, ""},
      // "--live-eval" short of its two paths starts the launcher as usual.
      {{"--live-eval"}, Action::start, ""},
      {{"--live-eval", "queries.jsonl"}, Action::start, ""},
      {{"--toggle", "--live-eval", "queries.jsonl"}, Action::toggle, ""},
      // The toolkit's own options, with their values, in either spelling.
      {{"-platform", "offscreen"}, Action::start, ""},
      {{"--style", "Fusion", "-reverse", "--toggle"}, Action::toggle, ""},
      {{"-session", "10d4f-1"}, Action::start, ""},
      {{"--bogus"}, Action::mistake, "unknown option '--bogus'"},
      {{"-version"}, Action::mistake, "unknown option '-version'"},
      {{"--toggle", "-x"}, Action::mistake, "unknown option '-x'"},
      {{"-platform"}, Action::mistake, "option '-platform' needs a value"},
      {{"notes.txt"}, Action::mistake, "unexpected argument 'notes.txt'"},
      {{""}, Action::mistake, "unexpected argument ''"},
      {{"--bogus", "--help"}, Action::mistake, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(argument) + " ";
    const CommandLine command = parsed(c.arguments);
    EXPECT_EQ(command.action, c.action) << shown;
    EXPECT_EQ(command.mistake, c.mistake) << shown;
  }
}

TEST(CommandLineTest, theUsageNamesEveryOptionAndTheVersionLineTheProgram) {
  const std::string usage = CommandLine::usage();
  for (const char* option : {"--toggle", "--live-eval", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(CommandLine::versionLine(), "Orvanta " MIVORA_VERSION);
}

TEST(CommandLineTest, theLauncherRefusesToStartOnlyWithoutAnyWindowSystem) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::vector<const char*> arguments;
    bool refused;
  };
  const std::vector<Case> cases = {
      {{}, {}, true},
      {{{"DISPLAY", ""}}, {"--toggle"}, true},
      {{{"DISPLAY", ":0"}}, {}, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
      // X11 asked for, and only a Wayland display.
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "xcb"}}, {}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
      {{}, {"-platform", "offscreen"}, false},
      {{}, {"-display", ":3"}, false},
  };
  for (const Case& c : cases) {
    const auto environment = [&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    const auto missing = parsed(c.arguments).missingDisplay(environment);
    EXPECT_EQ(missing.has_value(), c.refused) << c.environment.size() << " variables";
    if (missing) {
      EXPECT_TRUE(missing->starts_with("Orvanta needs an X11 display (DISPLAY is not set)"));
    }
  }
}

}  // namespace
}  // namespace mivora
