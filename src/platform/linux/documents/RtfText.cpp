#include "platform/linux/documents/RtfText.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <array>
#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

#include "core/runtime/IcuText.h"

namespace mivora::RtfText {
namespace {

constexpr std::string_view kSignature = "{\\rtf";
constexpr int kDefaultCodePage = 1252;
constexpr int kDefaultUnicodeSkip = 1;
// Far beyond any real document; a deeper nesting is cut off rather than followed.
constexpr std::size_t kMaxGroupDepth = 1000;

// Groups that hold no visible text when they open with one of these words.
constexpr std::array<std::string_view, 21> kHiddenDestinations = {"fonttbl",
                                                                  "colortbl",
                                                                  "stylesheet",
                                                                  "info",
                                                                  "pict",
                                                                  "nonshppict",
                                                                  "object",
                                                                  "objdata",
                                                                  "fldinst",
                                                                  "listtable",
                                                                  "listoverridetable",
                                                                  "rsidtbl",
                                                                  "themedata",
                                                                  "colorschememapping",
                                                                  "latentstyles",
                                                                  "datastore",
                                                                  "xmlnsdecl",
                                                                  "generator",
                                                                  "filetbl",
                                                                  "revtbl",
                                                                  "pgdsctbl"};

struct Symbol {
  std::string_view word;
  std::string_view text;
};
constexpr std::array<Symbol, 14> kSymbols = {{{"par", "\n"},
                                              {"line", "\n"},
                                              {"sect", "\n"},
                                              {"page", "\n"},
                                              {"row", "\n"},
                                              {"tab", "\t"},
                                              {"cell", "\t"},
                                              {"emdash", "\u2014"},
                                              {"endash", "\u2013"},
                                              {"lquote", "\u2018"},
                                              {"rquote", "\u2019"},
                                              {"ldblquote", "\u201C"},
                                              {"rdblquote", "\u201D"},
                                              {"bullet", "\u2022"}}};

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter converterFor(int codePage) {
  std::vector<std::string> names;
  if (codePage == 10000) names.push_back("macintosh");
  const std::string number = std::to_string(codePage);
  names.insert(names.end(), {"windows-" + number, "cp" + number, "ibm-" + number});
  for (const std::string& name : names) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_SUCCESS(status) && converter) return converter;
  }
  return nullptr;
}

class Reader {
 public:
  explicit Reader(std::string_view rtf) : rtf_(rtf) { groups_.push_back({}); }

  std::string run() {
    while (at_ < rtf_.size()) {
      const char c = rtf_[at_++];
      if (c == '{') {
        openGroup();
      } else if (c == '}') {
        closeGroup();
      } else if (c == '\\') {
        control();
      } else if (c != '\r' && c != '\n') {
        character(static_cast<unsigned char>(c));
      }
    }
    flushBytes();
    return std::move(text_);
  }

 private:
  struct Group {
    bool hidden = false;
    int unicodeSkip = kDefaultUnicodeSkip;
  };

  Group& group() { return groups_.back(); }

  void openGroup() {
    flushBytes();
    if (groups_.size() < kMaxGroupDepth) {
      groups_.push_back(group());
    } else {
      group().hidden = true;
    }
    groupStart_ = true;
    pendingSkips_ = 0;
  }

  void closeGroup() {
    flushBytes();
    if (groups_.size() > 1) groups_.pop_back();
    groupStart_ = false;
    pendingSkips_ = 0;
  }

  void control() {
    if (at_ >= rtf_.size()) return;
    const char c = rtf_[at_];
    if (std::isalpha(static_cast<unsigned char>(c))) {
      controlWord();
      return;
    }
    ++at_;
    groupStart_ = false;
    switch (c) {
      case '\'':
        hexByte();
        break;
      case '*':
        group().hidden = true;
        break;
      case '\\':
      case '{':
      case '}':
        character(static_cast<unsigned char>(c));
        break;
      case '~':
        emit("\u00A0");
        break;
      case '_':
        emit("\u2011");
        break;
      case '\n':
      case '\r':
        emit("\n");
        break;
      default:  // "\-" (optional hyphen) and symbols without text
        break;
    }
  }

  void controlWord() {
    const std::size_t start = at_;
    while (at_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[at_]))) ++at_;
    const std::string_view word = rtf_.substr(start, at_ - start);
    std::optional<long> parameter;
    const std::size_t numberStart = at_;
    if (at_ < rtf_.size() && rtf_[at_] == '-') ++at_;
    while (at_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[at_]))) ++at_;
    long value = 0;
    const char* first = rtf_.data() + numberStart;
    const char* last = rtf_.data() + at_;
    if (at_ > numberStart && std::from_chars(first, last, value).ptr == last) {
      parameter = value;
    } else if (at_ == numberStart + 1) {
      at_ = numberStart;  // a lone "-" is text, not a parameter
    }
    if (at_ < rtf_.size() && rtf_[at_] == ' ') ++at_;  // the delimiter belongs to the word
    handleWord(word, parameter);
  }

  void handleWord(std::string_view word, std::optional<long> parameter) {
    if (groupStart_ && isHiddenDestination(word)) group().hidden = true;
    groupStart_ = false;
    if (word == "bin") {
      at_ = std::min(rtf_.size(),
                     at_ + static_cast<std::size_t>(std::max(0L, parameter.value_or(0))));
      return;
    }
    if (word == "uc") {
      group().unicodeSkip = static_cast<int>(std::max(0L, parameter.value_or(kDefaultUnicodeSkip)));
      return;
    }
    if (setsCodePage(word, parameter) || group().hidden) return;
    if (word == "u" && parameter) {
      unicodeEscape(*parameter);
      return;
    }
    for (const Symbol& symbol : kSymbols) {
      if (symbol.word == word) {
        emit(symbol.text);
        return;
      }
    }
  }

  static bool isHiddenDestination(std::string_view word) {
    for (std::string_view destination : kHiddenDestinations) {
      if (destination == word) return true;
    }
    return false;
  }

  bool setsCodePage(std::string_view word, std::optional<long> parameter) {
    int codePage = 0;
    if (word == "ansicpg" && parameter) codePage = static_cast<int>(*parameter);
    if (word == "ansi") codePage = kDefaultCodePage;
    if (word == "mac") codePage = 10000;
    if (word == "pc") codePage = 437;
    if (word == "pca") codePage = 850;
    if (codePage == 0) return false;
    flushBytes();
    if (Converter converter = converterFor(codePage)) converter_ = std::move(converter);
    return true;
  }

  void hexByte() {
    if (at_ + 2 > rtf_.size()) {
      at_ = rtf_.size();
      return;
    }
    unsigned value = 0;
    const char* first = rtf_.data() + at_;
    at_ += 2;
    if (std::from_chars(first, first + 2, value, 16).ptr != first + 2) return;
    // Always a code-page byte, even below 0x80: the second byte of a double-byte character.
    character(static_cast<unsigned char>(value), /*codePageByte=*/true);
  }

  // One character of text as written, or one byte of the code page.
  void character(unsigned char byte, bool codePageByte = false) {
    groupStart_ = false;
    if (pendingSkips_ > 0) {
      --pendingSkips_;
      return;
    }
    if (group().hidden) return;
    if (byte < 0x80 && !codePageByte) {
      flushBytes();
      text_ += static_cast<char>(byte);
    } else {
      bytes_ += static_cast<char>(byte);
    }
  }

  void unicodeEscape(long parameter) {
    const auto unit = static_cast<char16_t>(parameter < 0 ? parameter + 0x10000 : parameter);
    pendingSkips_ = group().unicodeSkip;
    if (U16_IS_LEAD(unit)) {
      flushBytes();
      highSurrogate_ = unit;
      return;
    }
    icu::UnicodeString character;
    if (U16_IS_TRAIL(unit) && highSurrogate_) {
      character.append(static_cast<UChar32>(U16_GET_SUPPLEMENTARY(*highSurrogate_, unit)));
    } else if (!U16_IS_SURROGATE(unit)) {
      character.append(static_cast<UChar>(unit));
    }
    highSurrogate_.reset();
    emit(text::toUtf8(character));
  }

  void emit(std::string_view text) {
    if (group().hidden) return;
    flushBytes();
    text_ += text;
  }

  void flushBytes() {
    if (bytes_.empty()) return;
    if (!converter_) converter_ = converterFor(kDefaultCodePage);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter_.get());
    const icu::UnicodeString decoded(bytes_.data(), static_cast<int32_t>(bytes_.size()),
                                     converter_.get(), status);
    if (U_SUCCESS(status)) text_ += text::toUtf8(decoded);
    bytes_.clear();
  }

  std::string_view rtf_;
  std::size_t at_ = 0;
  std::vector<Group> groups_;
  bool groupStart_ = false;
  int pendingSkips_ = 0;  // replacement characters still to skip after a \u escape
  std::optional<char16_t> highSurrogate_;
  std::string bytes_;  // code-page bytes not yet decoded, so multi-byte characters stay whole
  Converter converter_;
  std::string text_;
};

}  // namespace

std::optional<std::string> plainText(std::string_view rtf) {
  if (!rtf.starts_with(kSignature)) return std::nullopt;
  return Reader(rtf).run();
}

}  // namespace mivora::RtfText
