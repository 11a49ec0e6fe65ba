#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/store/SymbolExtractor.h"
#include "core/understanding/analysis/CodeLanguage.h"
#include "probe/Commands.h"

namespace mivora::probe {

using nlohmann::json;

json symbolsCommand(const Arguments& arguments) {
  if (arguments.size() != 2) throw UsageError("symbols takes one source file");
  const std::filesystem::path file = arguments[1];
  const std::string extension = file.extension().string();
  const auto language =
      extension.size() > 1 ? CodeLanguage::forExtension(extension.substr(1)) : std::nullopt;
  if (!language) throw UsageError("no known code language for " + file.string());

  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) throw UsageError("cannot read " + file.string());
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError("cannot read " + file.string());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw UsageError("cannot read " + file.string());

  json symbols = json::array();
  for (const CodeSymbol& symbol : SymbolExtractor::symbols(text, language->id, /*fileIndex=*/0)) {
    symbols.push_back({{"name", symbol.name}, {"kind", toString(symbol.kind)}, {"line", symbol.line}});
  }
  return {{"path", file.string()}, {"language", language->id}, {"symbols", std::move(symbols)}};
}

}  // namespace mivora::probe
