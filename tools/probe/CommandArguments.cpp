#include <charconv>
#include <chrono>
#include <fstream>

#include "platform/AccessibilityTree.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

std::optional<std::string> option(const Arguments& arguments, const std::string& name) {
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == name) return arguments[i + 1];
  }
  return std::nullopt;
}

std::string requiredOption(const Arguments& arguments, const std::string& name) {
  if (auto value = option(arguments, name)) return *value;
  throw UsageError("missing " + name);
}

json readJsonFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw UsageError("cannot read " + path);
  try {
    return json::parse(file);
  } catch (const json::parse_error& error) {
    throw UsageError(path + " is not valid JSON: " + error.what());
  }
}

void useMessageWait(const Arguments& arguments) {
  const auto value = option(arguments, "--message-wait");
  if (!value) return;
  int milliseconds = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), milliseconds);
  if (error != std::errc() || end != value->data() + value->size() || milliseconds < 1 ||
      milliseconds > 60'000) {
    throw UsageError("--message-wait takes whole milliseconds from 1 to 60000: " + *value);
  }
  auto wait = std::chrono::milliseconds(milliseconds);
  ProcessWide<AccessibilityTree>::setShared(platformDefault<AccessibilityTree>(wait));
}

}  // namespace mivora::probe
