#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mivora {

// One of the programming languages the system knows: how queries name it and which file
// extensions hold it. The table is fixed; its order decides which entry a look-up finds first.
struct CodeLanguage {
  std::string id;                       // "dart", "swift", …, "cpp"
  std::vector<std::string> aliases;     // lower case, as a query may name the language
  std::vector<std::string> extensions;  // lower case, without the dot

  // The 13 languages in their fixed order.
  static const std::vector<CodeLanguage>& all();
  // Every extension of every language.
  static const std::unordered_set<std::string>& allExtensions();

  // The first language one of whose aliases equals the lower-cased text; the ids themselves
  // are not consulted ("go" names nothing, "golang" names go).
  static std::optional<CodeLanguage> named(std::string_view text);
  // The first language listing the lower-cased extension, given without its dot.
  static std::optional<CodeLanguage> forExtension(std::string_view extension);

  friend bool operator==(const CodeLanguage&, const CodeLanguage&) = default;
};

}  // namespace mivora
