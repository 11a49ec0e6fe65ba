#include "core/browser/ChromiumProfileNames.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "core/runtime/Text.h"

namespace mivora::BrowserHistory {
namespace {

std::string readSmallFile(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return {};
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > kLocalStateMaxBytes) return {};
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

}  // namespace

std::map<std::string, std::string> chromiumProfileNames(const std::filesystem::path& root) {
  std::map<std::string, std::string> names;
  const nlohmann::json state =
      nlohmann::json::parse(readSmallFile(root / "Local State"), nullptr, /*allow_exceptions=*/false);
  if (!state.is_object()) return names;
  const auto profile = state.find("profile");
  if (profile == state.end() || !profile->is_object()) return names;
  const auto cache = profile->find("info_cache");
  if (cache == profile->end() || !cache->is_object()) return names;
  for (const auto& [folder, entry] : cache->items()) {
    if (!entry.is_object()) continue;
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) continue;
    const auto& text = name->get_ref<const std::string&>();
    if (!text.empty()) names[folder] = text::graphemePrefix(text, kProfileNameMaxCharacters);
  }
  return names;
}

}  // namespace mivora::BrowserHistory
