#include "platform/linux/WindowClass.h"

#include <algorithm>
#include <cctype>

namespace mivora {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// The text up to the next NUL (or the end), and what follows that NUL.
std::string_view takeString(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view taken = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return taken;
}

}  // namespace

WindowClass WindowClass::parse(std::string_view property) {
  WindowClass parsed;
  parsed.instance = takeString(property);
  parsed.className = takeString(property);
  return parsed;
}

bool WindowClass::belongsTo(std::string_view applicationId, std::string_view startupWmClass) const {
  for (const std::string_view name : {std::string_view(instance), std::string_view(className)}) {
    if (name.empty()) continue;
    if (equalIgnoringCase(name, applicationId)) return true;
    if (!startupWmClass.empty() && equalIgnoringCase(name, startupWmClass)) return true;
  }
  return false;
}

}  // namespace mivora
