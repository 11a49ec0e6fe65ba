#include "core/model/mail/MailText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"

namespace mivora::MailText {
namespace {

constexpr std::string_view kEncodedWordStart = "=?";
constexpr std::string_view kSpacesAndTabs = " \t";
constexpr std::string_view kNameEdges = " \t\"'";
constexpr std::string_view kFallbackCharset = "UTF-8";

// ---- Encoded words ----

struct EncodedWord {
  std::size_t end = 0;  // just past the closing "?="
  std::string_view charset;
  char encoding = 'q';
  std::string_view payload;
};

// The encoded word "=?charset?encoding?payload?=" that begins at `start`, where the text
// holds "=?". Charset and payload hold no question mark; the encoding is one of B, b, Q, q.
std::optional<EncodedWord> encodedWordAt(std::string_view text, std::size_t start) {
  const std::size_t charsetBegin = start + kEncodedWordStart.size();
  const std::size_t charsetEnd = text.find('?', charsetBegin);
  if (charsetEnd == std::string_view::npos || charsetEnd == charsetBegin) return std::nullopt;
  const std::size_t payloadBegin = charsetEnd + 3;
  if (payloadBegin > text.size() || text[charsetEnd + 2] != '?') return std::nullopt;
  const char encoding = static_cast<char>(text[charsetEnd + 1] | 0x20);  // ASCII lower case
  if (encoding != 'b' && encoding != 'q') return std::nullopt;
  const std::size_t payloadEnd = text.find('?', payloadBegin);
  if (payloadEnd == std::string_view::npos || payloadEnd + 1 >= text.size() ||
      text[payloadEnd + 1] != '=') {
    return std::nullopt;
  }
  return EncodedWord{.end = payloadEnd + 2,
                     .charset = text.substr(charsetBegin, charsetEnd - charsetBegin),
                     .encoding = encoding,
                     .payload = text.substr(payloadBegin, payloadEnd - payloadBegin)};
}

bool onlySpacesAndTabs(std::string_view text) {
  return text.find_first_not_of(kSpacesAndTabs) == std::string_view::npos;
}

// ---- Payload bytes ----

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 (RFC 4648). Missing trailing padding is accepted, as some mailers omit it;
// any other character, padding inside the text or an impossible length fails.
std::optional<std::string> base64Decoded(std::string_view text) {
  constexpr std::size_t kMaxPadding = 2;
  std::size_t padding = 0;
  while (padding < kMaxPadding && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  const std::size_t dataLength = text.size() - padding;
  if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
  if (dataLength % 4 == 1) return std::nullopt;  // six bits cannot make a byte
  std::string bytes;
  bytes.reserve(dataLength * 3 / 4);
  std::uint32_t buffer = 0;
  int bufferedBits = 0;
  for (std::size_t i = 0; i < dataLength; ++i) {
    const int value = base64Value(text[i]);
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bufferedBits += 6;
    if (bufferedBits >= 8) {
      bufferedBits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bufferedBits) & 0xFF));
    }
  }
  return bytes;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The Q encoding of RFC 2047 §4.2: "=XX" spells a byte, "_" is a space. An equals sign not
// followed by two hexadecimal digits stays as it is.
std::string qDecoded(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(c == '_' ? ' ' : c);
  }
  return bytes;
}

// ---- Charsets ----

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// The converter for a charset name, or UTF-8's when the name is unknown. An RFC 2231
// language suffix ("iso-8859-1*en") is not part of the name. An empty name would open the
// process's default converter, so it counts as unknown too.
Converter converterFor(std::string_view charset) {
  const std::string name(charset.substr(0, charset.find('*')));
  Converter converter;
  if (!name.empty() && name.find('\0') == std::string::npos) converter = openConverter(name);
  if (!converter) converter = openConverter(std::string(kFallbackCharset));
  return converter;
}

// The bytes read in the charset; nothing when a byte sequence is not valid in it.
std::optional<std::string> decodedText(std::string_view bytes, std::string_view charset) {
  Converter converter = converterFor(charset);
  if (!converter || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
  if (U_FAILURE(status)) return std::nullopt;
  const icu::UnicodeString decoded(bytes.data(), static_cast<int32_t>(bytes.size()),
                                   converter.get(), status);
  if (U_FAILURE(status)) return std::nullopt;
  return text::toUtf8(decoded);
}

// ---- Addresses ----

std::string_view trimmed(std::string_view text, std::string_view edges) {
  const std::size_t begin = text.find_first_not_of(edges);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(edges) - begin + 1);
}

// Splits at the commas outside double quotes and angle brackets. A group ("Team: a@x,
// b@y;") gives its members: the group name up to the colon is dropped and the closing
// semicolon ends a part like a comma.
std::vector<std::string> addressParts(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  bool inQuotes = false;
  int angleDepth = 0;
  for (const char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && c == '<') {
      ++angleDepth;
    } else if (!inQuotes && c == '>' && angleDepth > 0) {
      --angleDepth;
    }
    const bool atTopLevel = !inQuotes && angleDepth == 0;
    if (atTopLevel && (c == ',' || c == ';')) {
      parts.push_back(std::move(current));
      current.clear();
    } else if (atTopLevel && c == ':') {
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(std::move(current));
  return parts;
}

// "Doe, Jane" is a name written last name first; it reads "Jane Doe". Other names stay.
std::string nameInReadingOrder(std::string_view name) {
  if (name.find(',') == std::string_view::npos) return std::string(name);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t comma = std::min(name.find(',', start), name.size());
    const std::string_view piece = trimmed(name.substr(start, comma - start), kSpacesAndTabs);
    if (!piece.empty()) pieces.push_back(piece);
    start = comma + 1;
  }
  if (pieces.size() != 2) return std::string(name);
  std::string reordered(pieces[1]);
  reordered.push_back(' ');
  reordered.append(pieces[0]);
  return reordered;
}

std::optional<MailPerson> personOf(std::string_view rawPart) {
  const std::string part = text::trimmedWhitespace(rawPart);
  if (part.empty()) return std::nullopt;
  const std::size_t open = part.rfind('<');
  const std::size_t close = part.rfind('>');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    const std::string_view whole(part);
    return MailPerson{
        .name = nameInReadingOrder(trimmed(whole.substr(0, open), kNameEdges)),
        .email = std::string(trimmed(whole.substr(open + 1, close - open - 1), kSpacesAndTabs))};
  }
  if (part.find('@') != std::string::npos) return MailPerson{.name = {}, .email = part};
  return std::nullopt;
}

}  // namespace

std::string decodeWords(std::string_view raw) {
  if (raw.find(kEncodedWordStart) == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  std::size_t cursor = 0;
  bool afterEncodedWord = false;
  std::size_t searchFrom = 0;
  while (true) {
    const std::size_t start = raw.find(kEncodedWordStart, searchFrom);
    if (start == std::string_view::npos) break;
    const std::optional<EncodedWord> word = encodedWordAt(raw, start);
    if (!word) {
      searchFrom = start + 1;
      continue;
    }
    const std::string_view between = raw.substr(cursor, start - cursor);
    if (!afterEncodedWord || !onlySpacesAndTabs(between)) out.append(between);
    const std::optional<std::string> decoded =
        decodePayload(word->payload, word->charset, /*base64=*/word->encoding == 'b');
    out.append(decoded ? std::string_view(*decoded) : raw.substr(start, word->end - start));
    cursor = searchFrom = word->end;
    afterEncodedWord = true;
  }
  out.append(raw.substr(cursor));
  return out;
}

std::optional<std::string> decodePayload(std::string_view payload, std::string_view charset,
                                         bool base64) {
  const std::optional<std::string> bytes =
      base64 ? base64Decoded(payload) : std::optional<std::string>(qDecoded(payload));
  if (!bytes) return std::nullopt;
  return decodedText(*bytes, charset);
}

std::vector<MailPerson> parseAddresses(std::string_view raw) {
  std::vector<MailPerson> persons;
  for (const std::string& part : addressParts(decodeWords(raw))) {
    if (std::optional<MailPerson> person = personOf(part)) persons.push_back(std::move(*person));
  }
  return persons;
}

std::vector<std::string> tokens(std::string_view text) {
  return text::words(text, text::WordCase::folded);
}

}  // namespace mivora::MailText
