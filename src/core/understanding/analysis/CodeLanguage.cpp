#include "core/understanding/analysis/CodeLanguage.h"

#include <algorithm>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

std::vector<CodeLanguage> makeTable() {
  return {
      {"dart", {"dart", "flutter"}, {"dart"}},
      {"swift", {"swift", "swiftui"}, {"swift"}},
      {"kotlin", {"kotlin"}, {"kt", "kts"}},
      {"java", {"java"}, {"java"}},
      {"python", {"python", "py"}, {"py"}},
      {"typescript", {"typescript", "ts", "tsx"}, {"ts", "tsx"}},
      {"javascript", {"javascript", "js", "node", "react", "jsx"}, {"js", "jsx", "mjs"}},
      // "go" alone is too common a word to name the language.
      {"go", {"golang"}, {"go"}},
      {"rust", {"rust"}, {"rs"}},
      {"ruby", {"ruby", "rails"}, {"rb"}},
      {"php", {"php", "laravel"}, {"php"}},
      {"csharp", {"csharp", "c#", "dotnet", ".net"}, {"cs"}},
      {"cpp", {"c++", "cpp"}, {"cpp", "cc", "hpp", "h", "c"}},
  };
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::optional<CodeLanguage> firstListing(std::vector<std::string> CodeLanguage::*list,
                                         std::string_view text) {
  const std::string key = text::lowercased(text);
  for (const CodeLanguage& language : CodeLanguage::all()) {
    if (contains(language.*list, key)) return language;
  }
  return std::nullopt;
}

}  // namespace

const std::vector<CodeLanguage>& CodeLanguage::all() {
  static const std::vector<CodeLanguage> table = makeTable();
  return table;
}

const std::unordered_set<std::string>& CodeLanguage::allExtensions() {
  static const std::unordered_set<std::string> extensions = [] {
    std::unordered_set<std::string> set;
    for (const CodeLanguage& language : all()) {
      set.insert(language.extensions.begin(), language.extensions.end());
    }
    return set;
  }();
  return extensions;
}

std::optional<CodeLanguage> CodeLanguage::named(std::string_view text) {
  return firstListing(&CodeLanguage::aliases, text);
}

std::optional<CodeLanguage> CodeLanguage::forExtension(std::string_view extension) {
  return firstListing(&CodeLanguage::extensions, extension);
}

}  // namespace mivora
