#include "core/application/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/runtime/BuildInfo.h"

namespace mivora {
namespace {

// The toolkit's standard options that take a value; it reads them before the program runs.
constexpr std::array<std::string_view, 11> kToolkitOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display"};
constexpr std::string_view kToolkitFlag = "reverse";

// "-platform" or "--platform" → "platform"; anything else → empty.
std::string_view toolkitOptionName(std::string_view argument) {
  if (argument.starts_with("--")) argument.remove_prefix(1);
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return {};
  return argument.substr(1);
}

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

CommandLine CommandLine::parse(std::span<const char* const> argv) {
  CommandLine command;
  auto mistake = [&command](std::string text) {
    command.action = Action::mistake;
    command.mistake = std::move(text);
    return command;
  };
  for (std::size_t index = 1; index < argv.size(); ++index) {
    const std::string_view argument = argv[index] == nullptr ? "" : argv[index];
    if (argument == "--help" || argument == "-h") {
      command.action = Action::help;
      return command;
    }
    if (argument == "--version") {
      command.action = Action::version;
      return command;
    }
    if (argument == "--toggle") {
      command.action = Action::toggle;
      continue;
    }
    if (argument == "--live-eval") {
      index += std::min<std::size_t>(2, argv.size() - 1 - index);  // its paths, if any
      continue;
    }
    const std::string_view toolkit = toolkitOptionName(argument);
    if (!toolkit.empty() && toolkit == kToolkitFlag) continue;
    if (!toolkit.empty() && std::ranges::find(kToolkitOptionsWithValue, toolkit) !=
                                kToolkitOptionsWithValue.end()) {
      if (index + 1 == argv.size()) {
        return mistake("option '" + std::string(argument) + "' needs a value");
      }
      ++index;
      command.choosesPlatform = command.choosesPlatform || toolkit == "platform";
      command.namesDisplay = command.namesDisplay || toolkit == "display";
      continue;
    }
    if (argument.starts_with('-')) {
      return mistake("unknown option '" + std::string(argument) + "'");
    }
    return mistake("unexpected argument '" + std::string(argument) + "'");
  }
  return command;
}

std::string CommandLine::usage() {
  return "Usage: orvanta [--toggle]\n"
         "       orvanta --live-eval <input.jsonl> <output.json>\n"
         "       orvanta --help | --version\n"
         "\n"
         "  --toggle     show the launcher, or hide it when it is showing\n"
         "  --live-eval  answer each query of <input.jsonl> without a window and write the\n"
         "               report to <output.json>\n"
         "  --help       print this help\n"
         "  --version    print the version\n"
         "\n"
         "Qt's standard options (-platform, -display, -style, ...) are accepted too.\n";
}

std::string CommandLine::versionLine() { return "Orvanta " + std::string(build::kVersion); }

std::optional<std::string> CommandLine::missingDisplay(
    const std::function<const char*(const char*)>& environment) const {
  if (choosesPlatform || namesDisplay) return std::nullopt;
  const char* platform = environment("QT_QPA_PLATFORM");
  if (isSet(platform) && !std::string_view(platform).starts_with("xcb")) return std::nullopt;
  if (isSet(environment("DISPLAY"))) return std::nullopt;
  // A Wayland session without DISPLAY: the toolkit picks its Wayland platform, unless X11 was
  // asked for.
  if (!isSet(platform) && isSet(environment("WAYLAND_DISPLAY"))) return std::nullopt;
  return "Orvanta needs an X11 display (DISPLAY is not set): start it from a desktop session, "
         "or set DISPLAY.";
}

}  // namespace mivora
