#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/CodeChunk.h"

namespace mivora {

// Cuts one source file into chunks for the code index: a header chunk (the leading lines,
// labelled with the words of the file's import lines) and one chunk per declaration the
// symbol extractor finds. Comments and string literals are removed before identifier words
// are collected, so prose and messages do not count as code. Pure functions; any thread.
class CodeChunker {
 public:
  // The chunks of a source file, or nothing when the file is declined: a generated file, no
  // known language, not a readable regular file, larger than 400000 bytes, a NUL byte in
  // its first 1024 bytes, or text holding a credential. Invalid UTF-8 is replaced, never
  // refused.
  static std::optional<std::vector<CodeChunk>> chunks(const std::filesystem::path& file);

  // The text of a source file as the chunks are cut from it (invalid UTF-8 replaced), or
  // nothing when the file is declined as above or its storage waits.
  static std::optional<std::string> sourceText(const std::filesystem::path& file);

  // The chunks of a file's text (empty when the text has no lines).
  static std::vector<CodeChunk> chunks(std::string_view text, std::string_view language,
                                       bool isTest);

  // The language id of a file by its extension; nothing for generated files (".g.dart",
  // ".min.js", … compared case-sensitively) and unknown extensions.
  static std::optional<std::string> language(const std::filesystem::path& file);

  // Whether the lower-cased path lies in a test folder or has a test-style name.
  static bool isTestPath(std::string_view path);

  // Whether a line imports something ("import ", "#include", "use ", "require(", …).
  static bool isImport(std::string_view line);

  // The searchable words of an import line: each name lower-cased, followed by its parts
  // when it splits ("use std::collections::HashMap;" → "std collections hashmap hash map").
  static std::string wordsInImport(std::string_view line);

  // The text with comments and string literals blanked out: every removed character becomes
  // a space (a line feed stays a line feed); the comment and quote marks themselves go.
  static std::string codeOnly(std::string_view text, std::string_view language);

  // The distinct identifiers of the text (two or more characters, not starting with a digit),
  // lower-cased and followed by their parts, joined with spaces; stops after 3000 words.
  static std::string identifierText(std::string_view text);
};

}  // namespace mivora
