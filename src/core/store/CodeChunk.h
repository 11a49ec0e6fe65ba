#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/EnumText.h"
#include "core/model/Url.h"

namespace mivora {

// One chunk of a source file for the code index: the file's header (its imports) or one
// declaration, with its body excerpt and three searchable texts.
struct CodeChunk {
  // Stored by its case name.
  enum class Kind { imports, function, method, type, property, block };

  std::string language;  // language id of the file
  Kind kind = Kind::block;
  std::optional<std::string> symbol;     // symbol chunks only
  std::optional<std::string> signature;  // the declaration line, trimmed
  int startLine = 1;                     // 1-based
  int endLine = 1;                       // 1-based, inclusive
  bool isTest = false;                   // the file lies on a test path
  std::string symbolText;                // the name and its words
  std::string imports;                   // the words of the import lines (header chunk only)
  std::string identifiers;               // identifier words, comments and strings removed
  std::string body;                      // the chunk's lines, capped

  friend bool operator==(const CodeChunk&, const CodeChunk&) = default;
};

// A chunk as a code query returns it.
struct CodeHit {
  std::int64_t id = 0;  // the chunk's row id in the index
  std::string path;
  std::string projectRoot;
  std::string language;
  CodeChunk::Kind kind = CodeChunk::Kind::block;
  std::optional<std::string> symbol;
  std::optional<std::string> signature;
  int startLine = 0;
  int endLine = 0;
  bool isTest = false;
  double rank = 0;  // bm25 of the match: more negative is better; 0 for definitions
  std::string body;

  Url url() const { return Url::fromFilePath(path); }

  friend bool operator==(const CodeHit&, const CodeHit&) = default;
};

template <>
struct EnumNames<CodeChunk::Kind> {
  static constexpr std::array<std::string_view, 6> names = {"imports", "function", "method",
                                                            "type",    "property", "block"};
};

}  // namespace mivora
