// The chunks the code index cuts a source file into. The first byte picks the language, whose
// extension the file gets; the rest is the file.
#include "FuzzSupport.h"
#include "core/store/CodeChunker.h"
#include "core/understanding/analysis/CodeLanguage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  if (size == 0) return 0;
  const auto& languages = CodeLanguage::all();
  const CodeLanguage& language = languages[data[0] % languages.size()];
  (void)CodeChunker::chunks(fuzz::inputFile("input." + language.extensions.front(), data + 1, size - 1));
  return 0;
}
