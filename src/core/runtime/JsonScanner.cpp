#include "core/runtime/JsonScanner.h"

#include <charconv>
#include <cstring>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<char32_t> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  char32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

}  // namespace

bool JsonScanner::fail() {
  failed_ = true;
  return false;
}

char JsonScanner::peek() {
  while (position_ < text_.size() && isSpace(text_[position_])) ++position_;
  return position_ < text_.size() ? text_[position_] : '\0';
}

bool JsonScanner::expect(char c) {
  if (peek() != c) return fail();
  ++position_;
  return true;
}

bool JsonScanner::enter() {
  if (++depth_ > maxDepth_) {
    tooDeep_ = true;
    return fail();
  }
  return true;
}

bool JsonScanner::forEachMember(const std::function<bool(std::string_view key)>& member) {
  if (failed_) return false;
  if (peek() != '{') {
    skip();
    return false;
  }
  if (!enter()) return false;
  ++position_;
  if (peek() == '}') {
    ++position_;
    --depth_;
    return true;
  }
  while (!failed_) {
    const auto key = rawString();
    if (!key || !expect(':')) return fail();
    if (!member(*key)) skip();
    if (failed_) return false;
    const char next = peek();
    ++position_;
    if (next == '}') break;
    if (next != ',') return fail();
  }
  --depth_;
  return !failed_;
}

bool JsonScanner::forEachElement(const std::function<void()>& element) {
  if (failed_) return false;
  if (peek() != '[') {
    skip();
    return false;
  }
  if (!enter()) return false;
  ++position_;
  if (peek() == ']') {
    ++position_;
    --depth_;
    return true;
  }
  while (!failed_) {
    element();
    if (failed_) return false;
    const char next = peek();
    ++position_;
    if (next == ']') break;
    if (next != ',') return fail();
  }
  --depth_;
  return !failed_;
}

std::optional<std::string_view> JsonScanner::rawString() {
  if (failed_) return std::nullopt;
  if (peek() != '"') {
    skip();
    return std::nullopt;
  }
  const std::size_t start = ++position_;
  while (true) {
    const void* found = std::memchr(text_.data() + position_, '"', text_.size() - position_);
    if (found == nullptr) {
      fail();
      return std::nullopt;
    }
    const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
    // The quote ends the string unless an odd run of backslashes stands before it.
    std::size_t backslashes = 0;
    while (quote - backslashes > start && text_[quote - backslashes - 1] == '\\') ++backslashes;
    position_ = quote + 1;
    if (backslashes % 2 == 0) return text_.substr(start, quote - start);
  }
}

std::string JsonScanner::decoded(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c != '\\' || i + 1 >= raw.size()) {
      out += c;
      continue;
    }
    const char escape = raw[++i];
    switch (escape) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto unit = hex4(raw, i + 1);
        if (!unit) {
          out += "\uFFFD";
          break;
        }
        i += 4;
        char32_t code = *unit;
        if (code >= 0xD800 && code <= 0xDBFF) {
          const auto low = i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u'
                               ? hex4(raw, i + 3)
                               : std::nullopt;
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            i += 6;
          } else {
            code = 0xFFFD;
          }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          code = 0xFFFD;
        }
        text::appendUtf8(out, code);
        break;
      }
      default: out += escape; break;  // '"', '\\', '/'
    }
  }
  return out;
}

std::optional<std::string> JsonScanner::string() {
  const auto raw = rawString();
  if (!raw) return std::nullopt;
  return decoded(*raw);
}

std::optional<std::int64_t> JsonScanner::integer() {
  if (failed_) return std::nullopt;
  const char first = peek();
  if (first != '-' && (first < '0' || first > '9')) {
    skip();
    return std::nullopt;
  }
  const std::size_t start = position_;
  skipNumber();
  if (failed_) return std::nullopt;
  std::int64_t value = 0;
  const char* begin = text_.data() + start;
  const char* end = text_.data() + position_;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<bool> JsonScanner::boolean() {
  if (failed_) return std::nullopt;
  const char first = peek();
  if (first == 't') {
    skipLiteral("true");
    return failed_ ? std::nullopt : std::optional<bool>(true);
  }
  if (first == 'f') {
    skipLiteral("false");
    return failed_ ? std::nullopt : std::optional<bool>(false);
  }
  skip();
  return std::nullopt;
}

void JsonScanner::skipLiteral(std::string_view word) {
  if (text_.substr(position_, word.size()) != word) {
    fail();
    return;
  }
  position_ += word.size();
}

void JsonScanner::skipNumber() {
  const std::size_t start = position_;
  if (position_ < text_.size() && text_[position_] == '-') ++position_;
  const std::size_t digits = position_;
  while (position_ < text_.size() &&
         std::strchr("0123456789.eE+-", text_[position_]) != nullptr && text_[position_] != '\0') {
    ++position_;
  }
  if (position_ == digits || position_ == start) fail();
}

void JsonScanner::skip() {
  if (failed_) return;
  const char first = peek();
  if (first == '{' || first == '[') {
    skipContainer();
    return;
  }
  switch (first) {
    case '"':
      rawString();
      return;
    case 't':
      skipLiteral("true");
      return;
    case 'f':
      skipLiteral("false");
      return;
    case 'n':
      skipLiteral("null");
      return;
    default:
      if (first == '-' || (first >= '0' && first <= '9')) {
        skipNumber();
      } else {
        fail();
      }
  }
}

// Passes over an object or array without reading its members: strings are jumped over whole
// and only the brackets are matched, which is what keeps a large skipped part cheap.
void JsonScanner::skipContainer() {
  std::string closers;
  while (position_ < text_.size()) {
    const char c = text_[position_];
    if (c == '"') {
      if (!rawString()) return;
      continue;
    }
    ++position_;
    if (c == '{' || c == '[') {
      if (depth_ + static_cast<int>(closers.size()) >= maxDepth_) {
        tooDeep_ = true;
        fail();
        return;
      }
      closers.push_back(c == '{' ? '}' : ']');
    } else if (c == '}' || c == ']') {
      if (closers.empty() || closers.back() != c) {
        fail();
        return;
      }
      closers.pop_back();
      if (closers.empty()) return;
    }
  }
  fail();
}

bool JsonScanner::finished() {
  if (failed_) return false;
  return peek() == '\0' && position_ == text_.size();
}

}  // namespace mivora
