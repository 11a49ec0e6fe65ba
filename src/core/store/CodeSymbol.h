#pragma once

#include <string>
#include <vector>

#include "core/model/EnumText.h"

namespace mivora {

// One declaration found in a source file.
struct CodeSymbol {
  enum class Kind { function, method, type, property };

  std::string name;       // the declared name
  Kind kind = Kind::function;
  int fileIndex = 0;      // the caller's number for the file, copied into every symbol
  int line = 1;           // 1-based line of the declaration
  std::string signature;  // the declaration line without leading and trailing spaces and tabs
  std::vector<std::string> words;  // the name split into lower-case words

  friend bool operator==(const CodeSymbol&, const CodeSymbol&) = default;
};

template <>
struct EnumNames<CodeSymbol::Kind> {
  static constexpr std::array<std::string_view, 4> names = {"function", "method", "type",
                                                            "property"};
};

}  // namespace mivora
