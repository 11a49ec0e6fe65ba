#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store/CodeSymbol.h"

namespace mivora {

// Finds declarations in source text without parsing it: each line is matched against a short
// ordered list of regular expressions for its language, and the first acceptable match names
// the declaration. Pure functions over tables built once; safe to call from any thread.
class SymbolExtractor {
 public:
  // The declarations of the text in line order, at most one per line. A language id without
  // patterns gives none.
  static std::vector<CodeSymbol> symbols(std::string_view text, std::string_view language,
                                         int fileIndex);

  // An identifier split into lower-case words at "_", "$", "-" and case changes:
  // parseJSONResponse → parse json response; Base64Encoder → base64 encoder. Both sides of
  // the code index split identifiers with this one function.
  static std::vector<std::string> words(std::string_view identifier);

  // The lines of the text without their breaks. A break is LF, CR, CR LF, U+0085, U+2028 or
  // U+2029; a break at the very end starts no further line, so "" has no lines and "\n" one.
  static std::vector<std::string_view> lines(std::string_view text);

  // Names that a pattern can capture but that are never declarations ("if", "return", …).
  static bool isControlWord(std::string_view name);
};

}  // namespace mivora
