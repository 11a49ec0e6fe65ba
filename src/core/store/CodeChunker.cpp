#include "core/store/CodeChunker.h"


#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/model/CredentialText.h"
#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"
#include "core/store/SourceCharacters.h"
#include "core/store/SymbolExtractor.h"
#include "core/understanding/analysis/CodeLanguage.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// Files of build tools and code generators: indexing them would drown the hand-written code.
constexpr std::array<std::string_view, 9> kGeneratedSuffixes = {
    ".g.dart", ".freezed.dart", ".pb.dart", ".gr.dart", ".min.js",
    ".d.ts",   ".pb.go",        ".generated.swift",     ".designer.cs"};

constexpr std::size_t kMaxFileBytes = 400'000;
// A NUL byte this early means a binary file with a source extension.
constexpr std::size_t kNulTestBytes = 1024;

constexpr std::array<std::string_view, 8> kTestPathMarkers = {
    "/test/", "/tests/", "_test.", ".test.", "/spec/", "_spec.", "/test_", "/__tests__/"};

constexpr std::array<std::string_view, 9> kImportPrefixes = {
    "import ", "from ", "#include", "#import", "@import", "using ", "use ", "require ", "library "};
constexpr std::array<std::string_view, 2> kImportInfixes = {"require(", "import("};
constexpr std::array<std::string_view, 8> kImportStopWords = {
    "import", "from", "include", "require", "using", "use", "as", "library"};

constexpr std::array<std::string_view, 2> kHashCommentLanguages = {"python", "ruby"};
constexpr std::array<std::string_view, 6> kApostropheStringLanguages = {
    "javascript", "typescript", "python", "dart", "php", "ruby"};

constexpr int kSymbolChunkLines = 150;
constexpr std::size_t kBodyCharacters = 6000;
constexpr std::size_t kIdentifierWordLimit = 3001;

template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// ---- Reading a file

// The file's bytes, or nothing when it is a symbolic link, not a regular file, cannot be read or
// is too large. Reading stops past the size limit, so a huge or growing file is never read whole,
// and a FIFO with a source file's name cannot block the crawl.
// Through the door to the user's storage: a code file on storage that waits is not read.
std::optional<std::string> readSmallFile(const fs::path& file) {
  std::optional<std::string> bytes = UserStorage::shared()->read(file.string(), kMaxFileBytes + 1).value;
  if (bytes && bytes->size() > kMaxFileBytes) return std::nullopt;
  return bytes;
}

bool hasEarlyNul(std::string_view bytes) {
  return bytes.substr(0, kNulTestBytes).find('\0') != std::string_view::npos;
}

// Invalid sequences become U+FFFD.
std::string decodedUtf8(std::string bytes) {
  if (text::isValidUtf8(bytes)) return bytes;
  return text::toUtf8(text::toUnicode(bytes));
}

// ---- Chunk bodies

// Lines a to b (1-based, inclusive) joined by line feeds, cut to the body's character limit.
// Lines `a` to `b` (1-based, inclusive) joined by line feeds, whole.
std::string textOfLines(const std::vector<std::string_view>& lines, int a, int b) {
  const int lineCount = static_cast<int>(lines.size());
  if (a > lineCount) return {};
  const int last = std::min(lineCount, std::max(a, b));
  std::string text;
  for (int line = a; line <= last; ++line) {
    if (line > a) text += '\n';
    text += lines[static_cast<std::size_t>(line - 1)];
  }
  return text;
}

std::string bodyOfLines(const std::vector<std::string_view>& lines, int a, int b) {
  std::string body = textOfLines(lines, a, b);
  if (body.size() <= kBodyCharacters) return body;  // never more characters than bytes
  // Lines hold no carriage returns, so every ASCII byte is one character.
  if (SourceCharacters::isAscii(body)) return body.substr(0, kBodyCharacters);
  return text::graphemePrefix(body, kBodyCharacters);
}

CodeChunk::Kind chunkKind(CodeSymbol::Kind kind) {
  switch (kind) {
    case CodeSymbol::Kind::function:
      return CodeChunk::Kind::function;
    case CodeSymbol::Kind::method:
      return CodeChunk::Kind::method;
    case CodeSymbol::Kind::type:
      return CodeChunk::Kind::type;
    case CodeSymbol::Kind::property:
      return CodeChunk::Kind::property;
  }
  return CodeChunk::Kind::block;
}

struct ImportLines {
  std::optional<int> firstLine;
  std::string text;
};

// Every import line of the whole file counts, not only those of the header.
ImportLines importLines(const std::vector<std::string_view>& lines) {
  ImportLines imports;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!CodeChunker::isImport(lines[i])) continue;
    if (!imports.firstLine) imports.firstLine = static_cast<int>(i) + 1;
    words.push_back(CodeChunker::wordsInImport(lines[i]));
  }
  imports.text = text::joined(words, " ");
  return imports;
}

// The header chunk: the lines before the first declaration, labelled with the import words.
// Its start line points at the first import line even when that lies past the header's end,
// so a search for an import opens the file where the imports are.
std::optional<CodeChunk> headerChunk(const std::vector<std::string_view>& lines,
                                     int firstSymbolLine, const ImportLines& imports,
                                     std::string_view language, bool isTest) {
  if (!imports.firstLine && firstSymbolLine <= 1) return std::nullopt;
  const int lineCount = static_cast<int>(lines.size());
  const int endLine = std::max(1, std::min(lineCount, firstSymbolLine - 1));
  std::string body = bodyOfLines(lines, 1, endLine);
  std::string identifiers =
      CodeChunker::identifierText(CodeChunker::codeOnly(textOfLines(lines, 1, endLine), language));
  return CodeChunk{.language = std::string(language),
                   .kind = imports.firstLine ? CodeChunk::Kind::imports : CodeChunk::Kind::block,
                   .startLine = imports.firstLine.value_or(1),
                   .endLine = endLine,
                   .isTest = isTest,
                   .imports = imports.text,
                   .identifiers = std::move(identifiers),
                   .body = std::move(body)};
}

CodeChunk symbolChunk(const std::vector<std::string_view>& lines, const CodeSymbol& symbol,
                      int limit, std::string_view language, bool isTest) {
  const int endLine = std::max(symbol.line, std::min(symbol.line + kSymbolChunkLines - 1, limit));
  std::string body = bodyOfLines(lines, symbol.line, endLine);
  // The body shown is cut, but the names used anywhere up to the next declaration are kept:
  // a use on the 400th line of a long function still leads a usage search to this file.
  std::string identifiers = CodeChunker::identifierText(
      CodeChunker::codeOnly(textOfLines(lines, symbol.line, std::max(endLine, limit)), language));
  std::vector<std::string> symbolWords{symbol.name};
  symbolWords.insert(symbolWords.end(), symbol.words.begin(), symbol.words.end());
  return CodeChunk{.language = std::string(language),
                   .kind = chunkKind(symbol.kind),
                   .symbol = symbol.name,
                   .signature = symbol.signature,
                   .startLine = symbol.line,
                   .endLine = endLine,
                   .isTest = isTest,
                   .symbolText = text::joined(symbolWords, " "),
                   .identifiers = std::move(identifiers),
                   .body = std::move(body)};
}

// ---- Removing comments and strings

std::string_view blankOf(std::string_view character) { return character == "\n" ? "\n" : " "; }

// Blanks the characters of a comment or string; a backslash blanks itself and the character
// after it, so an escaped quote or line feed does not end anything.
class Blanker {
 public:
  Blanker(const std::vector<std::string_view>& characters, std::string& out)
      : characters_(characters), out_(out) {}

  // Blanks the character at `i` (with its escaped successor) and returns the next position.
  std::size_t blank(std::size_t i) {
    if (characters_[i] != "\\") {
      out_ += blankOf(characters_[i]);
      return i + 1;
    }
    out_ += ' ';
    if (i + 1 < characters_.size()) out_ += blankOf(characters_[i + 1]);
    return i + 2;
  }

 private:
  const std::vector<std::string_view>& characters_;
  std::string& out_;
};

class CommentAndStringRemover {
 public:
  CommentAndStringRemover(std::string_view text, std::string_view language)
      : characters_(SourceCharacters::split(text)),
        hashComments_(isOneOf(language, kHashCommentLanguages)),
        apostropheStrings_(isOneOf(language, kApostropheStringLanguages)),
        blanker_(characters_, out_) {
    out_.reserve(text.size());
  }

  std::string run() {
    for (std::size_t i = 0; i < characters_.size();) {
      const std::string_view c = characters_[i];
      if ((c == "/" && at(i + 1) == "/") || (hashComments_ && c == "#")) {
        i = lineComment(i);
      } else if (c == "/" && at(i + 1) == "*") {
        i = blockComment(i + 2);
      } else if (c == "\"" || c == "`" || (apostropheStrings_ && c == "'")) {
        i = (at(i + 1) == c && at(i + 2) == c) ? tripleQuotedString(i + 3, c) : oneLineString(i + 1, c);
      } else {
        out_ += c;
        ++i;
      }
    }
    return std::move(out_);
  }

 private:
  std::string_view at(std::size_t i) const {
    return i < characters_.size() ? characters_[i] : std::string_view();
  }

  // Blanked up to the line feed, which stays for the caller to copy.
  std::size_t lineComment(std::size_t i) {
    while (i < characters_.size() && characters_[i] != "\n") i = blanker_.blank(i);
    return i;
  }

  // `i` is just past "/*", whose star may already be the one before the closing slash.
  std::size_t blockComment(std::size_t i) {
    while (i < characters_.size()) {
      if (characters_[i] == "/" && characters_[i - 1] == "*") return i + 1;
      i = blanker_.blank(i);
    }
    return i;
  }

  std::size_t tripleQuotedString(std::size_t i, std::string_view quote) {
    while (i < characters_.size()) {
      if (characters_[i] == quote && at(i + 1) == quote && at(i + 2) == quote) return i + 3;
      i = blanker_.blank(i);
    }
    return i;
  }

  // A one-line string ends at its quote or at the line feed; either is dropped.
  std::size_t oneLineString(std::size_t i, std::string_view quote) {
    while (i < characters_.size()) {
      if (characters_[i] == quote || characters_[i] == "\n") return i + 1;
      i = blanker_.blank(i);
    }
    return i;
  }

  const std::vector<std::string_view> characters_;
  const bool hashComments_;
  const bool apostropheStrings_;
  std::string out_;
  Blanker blanker_;
};

// ---- Identifier words

class IdentifierCollector {
 public:
  bool isFull() const { return words_.size() >= kIdentifierWordLimit; }

  void add(const std::string& token, std::size_t characterCount, bool startsLikeIdentifier) {
    if (characterCount < 2 || !startsLikeIdentifier) return;
    if (!tokens_.insert(token).second) return;
    words_.push_back(SourceCharacters::lowercased(token));
    std::vector<std::string> parts = SymbolExtractor::words(token);
    if (parts.size() < 2) return;
    for (std::string& part : parts) {
      if (parts_.insert(part).second) words_.push_back(std::move(part));
    }
  }

  std::string text() const { return text::joined(words_, " "); }

 private:
  std::vector<std::string> words_;
  std::unordered_set<std::string> tokens_;  // whole tokens used, as written
  std::unordered_set<std::string> parts_;   // parts added, lower case
};

}  // namespace

std::optional<std::string> CodeChunker::language(const fs::path& file) {
  const std::string name = file.filename().string();
  for (std::string_view suffix : kGeneratedSuffixes) {
    if (name.ends_with(suffix)) return std::nullopt;
  }
  const std::string extension = file.extension().string();
  if (extension.size() < 2) return std::nullopt;
  const std::optional<CodeLanguage> language = CodeLanguage::forExtension(extension.substr(1));
  if (!language) return std::nullopt;
  return language->id;
}

std::optional<std::string> CodeChunker::sourceText(const fs::path& file) {
  if (!language(file)) return std::nullopt;
  std::optional<std::string> bytes = readSmallFile(file);
  if (!bytes || hasEarlyNul(*bytes)) return std::nullopt;
  std::string text = decodedUtf8(std::move(*bytes));
  if (CredentialText::holdsCredential(text)) return std::nullopt;
  return text;
}

std::optional<std::vector<CodeChunk>> CodeChunker::chunks(const fs::path& file) {
  const std::optional<std::string> text = sourceText(file);
  if (!text) return std::nullopt;
  return chunks(*text, *language(file), isTestPath(file.string()));
}

std::vector<CodeChunk> CodeChunker::chunks(std::string_view text, std::string_view language,
                                           bool isTest) {
  const std::vector<std::string_view> lines = SymbolExtractor::lines(text);
  if (lines.empty()) return {};
  const int lineCount = static_cast<int>(lines.size());
  std::vector<CodeSymbol> symbols = SymbolExtractor::symbols(text, language, /*fileIndex=*/0);
  std::erase_if(symbols, [&](const CodeSymbol& s) { return s.line < 1 || s.line > lineCount; });
  const int firstSymbolLine = symbols.empty() ? lineCount + 1 : symbols.front().line;

  std::vector<CodeChunk> result;
  result.reserve(symbols.size() + 1);
  if (auto header = headerChunk(lines, firstSymbolLine, importLines(lines), language, isTest)) {
    result.push_back(std::move(*header));
  }
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const int limit = i + 1 < symbols.size() ? symbols[i + 1].line - 1 : lineCount;
    result.push_back(symbolChunk(lines, symbols[i], limit, language, isTest));
  }
  return result;
}

bool CodeChunker::isTestPath(std::string_view path) {
  const std::string lower = SourceCharacters::lowercased(path);
  return std::any_of(kTestPathMarkers.begin(), kTestPathMarkers.end(),
                     [&](std::string_view marker) { return lower.find(marker) != std::string::npos; });
}

bool CodeChunker::isImport(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  const std::string_view rest = start == std::string_view::npos ? std::string_view() : line.substr(start);
  for (std::string_view prefix : kImportPrefixes) {
    if (rest.starts_with(prefix)) return true;
  }
  for (std::string_view infix : kImportInfixes) {
    if (line.find(infix) != std::string_view::npos) return true;
  }
  return false;
}

std::string CodeChunker::wordsInImport(std::string_view line) {
  std::vector<std::string> words;
  std::string token;
  const auto endToken = [&] {
    if (token.empty()) return;
    if (!isOneOf(std::string_view(token), kImportStopWords)) {
      words.push_back(SourceCharacters::lowercased(token));
      std::vector<std::string> parts = SymbolExtractor::words(token);
      if (parts.size() >= 2) words.insert(words.end(), parts.begin(), parts.end());
    }
    token.clear();
  };
  for (std::string_view character : SourceCharacters::split(line)) {
    if (SourceCharacters::isWordCharacter(character)) {
      token += character;
    } else {
      endToken();
    }
  }
  endToken();
  return text::joined(words, " ");
}

std::string CodeChunker::codeOnly(std::string_view text, std::string_view language) {
  return CommentAndStringRemover(text, language).run();
}

std::string CodeChunker::identifierText(std::string_view text) {
  IdentifierCollector collector;
  std::string token;
  std::size_t tokenCharacters = 0;
  bool startsLikeIdentifier = false;
  const auto endToken = [&] {
    if (!token.empty()) collector.add(token, tokenCharacters, startsLikeIdentifier);
    token.clear();
    tokenCharacters = 0;
  };
  for (std::string_view character : SourceCharacters::split(text)) {
    if (SourceCharacters::isWordCharacter(character)) {
      if (token.empty()) {
        startsLikeIdentifier = character == "_" || SourceCharacters::isLetter(character);
      }
      token += character;
      ++tokenCharacters;
      continue;
    }
    endToken();
    if (collector.isFull()) return collector.text();
  }
  endToken();
  return collector.text();
}

}  // namespace mivora
