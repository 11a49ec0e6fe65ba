#include "core/store/SymbolExtractor.h"

#include <unicode/regex.h>

#include <array>
#include <map>
#include <memory>

#include "core/runtime/Fatal.h"
#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"
#include "core/store/SourceCharacters.h"

namespace mivora {
namespace {

// Longer lines are data or generated code, never hand-written declarations.
constexpr std::size_t kMaxLineBytes = 240;
constexpr std::size_t kMinNameCharacters = 2;

// A declaration line holds "(" or one of these words; other lines skip the expressions.
constexpr std::array<std::string_view, 11> kDeclarationWords = {
    "class ", "struct ", "enum ", "mixin ", "extension ", "interface ",
    "get ",   "protocol ", "trait ", "module ", "object "};

constexpr std::array<std::string_view, 15> kControlWords = {
    "if",  "for", "while", "switch", "catch", "return", "else", "when",
    "guard", "do", "try", "await", "new", "throw", "sizeof"};

// A safety net for any pattern that still backtracks on some line: past this many ICU match
// steps (units of about ten thousand operations, a millisecond or so) the line counts as
// declaring nothing. Declarations on ordinary lines take a small fraction of it.
constexpr int32_t kMatchTimeLimit = 5;

// Every pattern names the declaration in its first capture group.
constexpr int32_t kNameGroup = 1;

struct Pattern {
  std::shared_ptr<const icu::RegexPattern> regex;
  CodeSymbol::Kind kind;
};

using PatternTable = std::map<std::string, std::vector<Pattern>, std::less<>>;

Pattern compiled(std::string_view source, CodeSymbol::Kind kind) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::shared_ptr<const icu::RegexPattern> regex(
      icu::RegexPattern::compile(text::toUnicode(source), /*flags=*/0, parseError, status));
  if (U_FAILURE(status)) {
    fatal("symbol pattern does not compile (" + std::string(u_errorName(status)) + " at offset " +
          std::to_string(parseError.offset) + "): " + std::string(source));
  }
  return {std::move(regex), kind};
}

// The return types a Dart function or getter may declare.
constexpr std::string_view kDartReturnTypes =
    R"re((?:Future|Stream|FutureOr|List|Map|Set|Iterable)\s*<[^()=;]*>\??|void|bool|int|double|num|String|dynamic|Widget|[A-Z][A-Za-z0-9_]*(?:\s*<[^()=;]*>)?\??)re";

std::string aroundDartReturnTypes(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(kDartReturnTypes) + std::string(after);
}

std::vector<Pattern> dartPatterns() {
  using Kind = CodeSymbol::Kind;
  return {
      compiled(R"re(^\s*(?:abstract\s+|base\s+|final\s+|sealed\s+|interface\s+|mixin\s+)*(?:class|mixin|enum|extension\s+type|extension)\s+([A-Za-z_]\w*))re",
               Kind::type),
      compiled(aroundDartReturnTypes(
                   R"re(^ {0,6}(?:@\w+(?:\([^)]*\))?\s+)*(?:static\s+|external\s+|abstract\s+)*(?:)re",
                   R"re()\s+(_?[a-z]\w*)\s*\()re"),
               Kind::function),
      compiled(aroundDartReturnTypes(R"re(^ {0,6}(?:static\s+)?(?:)re",
                                     R"re()\s+get\s+(_?[a-z]\w*)\s*(?:=>|\{))re"),
               Kind::property),
  };
}

// Modifiers, then the return type and the name: the blanks between them belong to one run
// ("\s[...]+\s") rather than to a lazy type and a separator after it, which would try every way
// of splitting a long run of blanks between the two.
std::string javaMethodPattern() {
  constexpr std::string_view modifier =
      "(?:public|private|protected|internal|static|final|abstract|override|virtual|async|"
      "synchronized|native)";
  return std::string(R"re(^\s*(?:)re") + std::string(modifier) + R"re(\s+)*)re" +
         std::string(modifier) + R"re(\s[\w<>\[\],.?\s]+\s([a-zA-Z_]\w*)\s*\([^;]*$)re";
}

// No two neighbouring parts of a pattern may both take the same run of blanks: on a line that
// fails late the engine would try every split of the run between them.
PatternTable makePatternTable() {
  using Kind = CodeSymbol::Kind;
  PatternTable table;
  table["dart"] = dartPatterns();
  table["swift"] = {
      compiled(R"re(^\s*(?:(?:public|private|internal|fileprivate|open|static|class|final|override|mutating|nonisolated|@\w+)\s+)*(?:class|struct|enum|protocol|actor|extension)\s+([A-Za-z_]\w*))re",
               Kind::type),
      compiled(R"re(^\s*(?:(?:public|private|internal|fileprivate|open|static|class|final|override|mutating|nonisolated|@\w+)\s+)*func\s+([A-Za-z_]\w*))re",
               Kind::function),
  };
  table["kotlin"] = {
      compiled(R"re(^\s*(?:(?:public|private|internal|protected|open|abstract|data|sealed|enum|inline|suspend|override)\s+)*(?:class|object|interface)\s+([A-Za-z_]\w*))re",
               Kind::type),
      compiled(R"re(^\s*(?:(?:public|private|internal|protected|open|abstract|inline|suspend|override|operator)\s+)*fun\s+(?:<[^>]*>\s*)?(?:[\w.<>?]+\.)?([A-Za-z_]\w*)\s*\()re",
               Kind::function),
  };
  table["java"] = {
      compiled(R"re(^\s*(?:(?:public|private|protected|internal|static|final|abstract|sealed|partial)\s+)*(?:class|interface|enum|record|struct)\s+([A-Za-z_]\w*))re",
               Kind::type),
      compiled(javaMethodPattern(), Kind::method),
  };
  table["csharp"] = table["java"];
  table["typescript"] = {
      compiled(R"re(^\s*(?:export\s+)?(?:default\s+)?(?:abstract\s+)?class\s+([A-Za-z_$][\w$]*))re",
               Kind::type),
      compiled(R"re(^\s*(?:export\s+)?(?:default\s+)?(?:async\s+)?function\s*\*?\s*([A-Za-z_$][\w$]*))re",
               Kind::function),
      compiled(R"re(^\s*(?:export\s+)?(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*(?::[^=]+)?=\s*(?:async\s*)?(?:\([^)]*\)|[A-Za-z_$][\w$]*)\s*(?::[^=]+)?=>)re",
               Kind::function),
      compiled(R"re(^\s{2,4}(?:(?:public|private|protected|static|async|get|set)\s+)*([A-Za-z_$][\w$]*)\s*\([^)]*\)\s*(?::[\w<>\[\]|,.\s]++)?\{\s*$)re",
               Kind::method),
  };
  table["javascript"] = table["typescript"];
  table["python"] = {
      compiled(R"re(^\s*class\s+([A-Za-z_]\w*))re", Kind::type),
      compiled(R"re(^\s*(?:async\s+)?def\s+([A-Za-z_]\w*)\s*\()re", Kind::function),
  };
  table["go"] = {
      compiled(R"re(^type\s+([A-Za-z_]\w*)\s+(?:struct|interface))re", Kind::type),
      compiled(R"re(^func\s+(?:\([^)]*\)\s*)?([A-Za-z_]\w*)\s*\()re", Kind::function),
  };
  table["rust"] = {
      compiled(R"re(^\s*(?:pub(?:\([^)]*\))?\s+)?(?:struct|enum|trait|union)\s+([A-Za-z_]\w*))re",
               Kind::type),
      compiled(R"re(^\s*(?:pub(?:\([^)]*\))?\s+)?(?:async\s+)?(?:unsafe\s+)?fn\s+([A-Za-z_]\w*))re",
               Kind::function),
  };
  table["ruby"] = {
      compiled(R"re(^\s*(?:class|module)\s+([A-Za-z_]\w*))re", Kind::type),
      compiled(R"re(^\s*def\s+(?:self\.)?([A-Za-z_]\w*[?!]?))re", Kind::function),
  };
  table["php"] = {
      compiled(R"re(^\s*(?:abstract\s+|final\s+)?(?:class|interface|trait)\s+([A-Za-z_]\w*))re",
               Kind::type),
      compiled(R"re(^\s*(?:(?:public|private|protected|static|final|abstract)\s+)*function\s+&?([A-Za-z_]\w*)\s*\()re",
               Kind::function),
  };
  table["cpp"] = {
      compiled(R"re(^\s*(?:class|struct)\s+([A-Za-z_]\w*))re", Kind::type),
      compiled(R"re(^[A-Za-z_][\w:<>\*&\s]*\s\**([A-Za-z_]\w*)\s*\([^;]*\)\s*(?:const\s*)?(?:\{\s*)?$)re",
               Kind::function),
  };
  return table;
}

// Built once; the compiled patterns are shared by every thread (a RegexPattern is safe to
// share, its matchers are not).
const PatternTable& patternTable() {
  static const PatternTable table = makePatternTable();
  return table;
}

bool mayDeclare(std::string_view line) {
  if (line.find('(') != std::string_view::npos) return true;
  for (std::string_view word : kDeclarationWords) {
    if (line.find(word) != std::string_view::npos) return true;
  }
  return false;
}

std::string_view trimmedSpacesAndTabs(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return line.substr(start, line.find_last_not_of(" \t") - start + 1);
}

std::size_t characterCount(std::string_view text) {
  return SourceCharacters::isAscii(text) ? text.size() : text::graphemeCount(text);
}

// One matcher per pattern for one call; each is reset to every line in turn.
class LineMatchers {
 public:
  explicit LineMatchers(const std::vector<Pattern>& patterns) : patterns_(patterns) {
    matchers_.reserve(patterns.size());
    for (const Pattern& pattern : patterns) {
      UErrorCode status = U_ZERO_ERROR;
      matchers_.emplace_back(pattern.regex->matcher(status));
      if (U_SUCCESS(status)) matchers_.back()->setTimeLimit(kMatchTimeLimit, status);
      if (U_FAILURE(status)) fatal(std::string("cannot create a symbol matcher: ") + u_errorName(status));
    }
  }

  // The first acceptable declaration of the line, if any.
  std::optional<std::pair<std::string, CodeSymbol::Kind>> declaration(std::string_view line) {
    line_ = text::toUnicode(line);
    for (std::size_t i = 0; i < matchers_.size(); ++i) {
      std::optional<std::string> name = capturedName(*matchers_[i]);
      if (name && characterCount(*name) >= kMinNameCharacters &&
          !SymbolExtractor::isControlWord(*name)) {
        return std::pair{std::move(*name), patterns_[i].kind};
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> capturedName(icu::RegexMatcher& matcher) {
    UErrorCode status = U_ZERO_ERROR;
    matcher.reset(line_);
    if (!matcher.find(0, status) || U_FAILURE(status)) return std::nullopt;
    if (matcher.start(kNameGroup, status) < 0 || U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString name = matcher.group(kNameGroup, status);
    if (U_FAILURE(status)) return std::nullopt;
    return text::toUtf8(name);
  }

  const std::vector<Pattern>& patterns_;
  std::vector<std::unique_ptr<icu::RegexMatcher>> matchers_;
  icu::UnicodeString line_;  // the matchers refer to it while they match
};

// Length of the line break starting at `i`, or 0 when none starts there.
std::size_t lineBreakLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t at) {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
  };
  switch (byte(i)) {
    case '\n':
      return 1;
    case '\r':
      return byte(i + 1) == '\n' ? 2 : 1;
    case 0xC2:  // U+0085 next line
      return byte(i + 1) == 0x85 ? 2 : 0;
    case 0xE2:  // U+2028 line separator, U+2029 paragraph separator
      return byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9) ? 3 : 0;
    default:
      return 0;
  }
}

}  // namespace

bool SymbolExtractor::isControlWord(std::string_view name) {
  for (std::string_view word : kControlWords) {
    if (word == name) return true;
  }
  return false;
}

std::vector<std::string_view> SymbolExtractor::lines(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t breakLength = lineBreakLength(text, i);
    if (breakLength == 0) {
      ++i;
      continue;
    }
    result.push_back(text.substr(start, i - start));
    i += breakLength;
    start = i;
  }
  if (start < text.size()) result.push_back(text.substr(start));
  return result;
}

std::vector<CodeSymbol> SymbolExtractor::symbols(std::string_view text, std::string_view language,
                                                 int fileIndex) {
  const PatternTable& table = patternTable();
  const auto entry = table.find(language);
  if (entry == table.end()) return {};

  LineMatchers matchers(entry->second);
  std::vector<CodeSymbol> found;
  int lineNumber = 0;
  for (std::string_view line : lines(text)) {
    ++lineNumber;
    if (line.size() >= kMaxLineBytes || !mayDeclare(line)) continue;
    auto declaration = matchers.declaration(line);
    if (!declaration) continue;
    std::vector<std::string> nameWords = words(declaration->first);
    found.push_back({.name = std::move(declaration->first),
                     .kind = declaration->second,
                     .fileIndex = fileIndex,
                     .line = lineNumber,
                     .signature = std::string(trimmedSpacesAndTabs(line)),
                     .words = std::move(nameWords)});
  }
  return found;
}

std::vector<std::string> SymbolExtractor::words(std::string_view identifier) {
  const std::vector<std::string_view> characters = SourceCharacters::split(identifier);
  std::vector<std::string> result;
  std::string current;
  const auto emit = [&] {
    if (current.empty()) return;
    result.push_back(SourceCharacters::lowercased(current));
    current.clear();
  };
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::string_view character = characters[i];
    if (character == "_" || character == "$" || character == "-") {
      emit();
      continue;
    }
    if (i > 0 && SourceCharacters::isUppercase(character)) {
      const std::string_view previous = characters[i - 1];
      const bool afterLowerOrNumber =
          SourceCharacters::isLowercase(previous) || SourceCharacters::isNumber(previous);
      const bool endsAcronym = SourceCharacters::isUppercase(previous) &&
                               i + 1 < characters.size() &&
                               SourceCharacters::isLowercase(characters[i + 1]);
      if (afterLowerOrNumber || endsAcronym) emit();
    }
    current += character;
  }
  emit();
  return result;
}

}  // namespace mivora
