// The declarations the symbol extractor finds in source text and the words of their names. The
// first byte picks the language.
#include "FuzzSupport.h"
#include "core/store/SymbolExtractor.h"
#include "core/understanding/analysis/CodeLanguage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  if (size == 0) return 0;
  const auto& languages = CodeLanguage::all();
  const CodeLanguage& language = languages[data[0] % languages.size()];
  for (const CodeSymbol& symbol :
       SymbolExtractor::symbols(fuzz::textOf(data + 1, size - 1), language.id, /*fileIndex=*/0)) {
    (void)SymbolExtractor::words(symbol.name);
  }
  return 0;
}
