#include "core/intelligence/mail/BoundedMimeBytes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kTrailingBlanks = " \t\r\n";
constexpr std::string_view kDashes = "--";
// Longer field names are no MIME field, nor any the walk could need.
constexpr std::size_t kMaxFieldNameBytes = 76;

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), asciiLower);
  return out;
}

std::string_view trimmed(std::string_view text, std::string_view blanks = kBlanks) {
  const std::size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// A line without its line break ("\n" or "\r\n"; none at the end of the bytes).
std::string_view breakOf(std::string_view line) {
  if (line.ends_with("\r\n")) return line.substr(line.size() - 2);
  if (line.ends_with('\n')) return line.substr(line.size() - 1);
  return line.substr(line.size());  // empty, but at the line's end: a byte copy of it stays defined
}

std::string_view textOf(std::string_view line) {
  return line.substr(0, line.size() - breakOf(line).size());
}

bool isContinuation(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// The name of the field a line begins ("Content-Type" of "Content-Type: text/plain"), or
// nothing when the line is no field: printable ASCII up to a colon, blanks allowed before it.
std::optional<std::string_view> fieldNameOf(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(0, colon);
  name = name.substr(0, name.find_last_not_of(kBlanks) + 1);
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 127;
  });
  if (name.empty() || !printable) return std::nullopt;
  return name;
}

bool isMimeField(std::string_view name) {
  return startsWithNoCase(name, "content-") || equalsNoCase(name, "mime-version");
}

// What follows a header block, as its Content-Type says.
struct BodyKind {
  enum class Kind { leaf, multipart, message, unreadableBoundary } kind = Kind::leaf;
  std::string boundary;
};

// Past the next parameter's "name=" at `at`: its value, quoted or not; the position moves past
// it. Nothing when a quoted value never ends.
std::optional<std::string> parameterValue(std::string_view text, std::size_t& at) {
  while (at < text.size() && kBlanks.find(text[at]) != std::string_view::npos) ++at;
  if (at < text.size() && text[at] == '"') {
    std::string value;
    for (++at; at < text.size(); ++at) {
      if (text[at] == '"') {
        ++at;
        return value;
      }
      if (text[at] == '\\' && at + 1 < text.size()) ++at;
      value.push_back(text[at]);
    }
    return std::nullopt;
  }
  const std::size_t end = std::min(text.find(';', at), text.size());
  std::string value(trimmed(text.substr(at, end - at)));
  at = end;
  return value;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = asciiLower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// An RFC 2231 value, "charset'language'text" with percent escapes, as its bytes; nothing when
// it is not one.
std::optional<std::string> extendedValue(std::string_view value) {
  const std::size_t first = value.find('\'');
  const std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string bytes;
  for (std::size_t i = second + 1; i < value.size(); ++i) {
    if (value[i] != '%') {
      bytes.push_back(value[i]);
      continue;
    }
    if (i + 2 >= value.size() || hexDigit(value[i + 1]) < 0 || hexDigit(value[i + 2]) < 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(hexDigit(value[i + 1]) * 16 + hexDigit(value[i + 2])));
    i += 2;
  }
  return bytes;
}

// The boundary of a multipart's parameters. A boundary written otherwise than as one plain
// parameter (a token or quoted string) or one RFC 2231 parameter ("boundary*") is one the MIME
// library might read differently (it takes the last of two, and a value with blanks whole):
// unreadable, and the multipart's body is left out rather than walked unbounded.
BodyKind multipartOf(std::string_view parameters) {
  const BodyKind unreadable{BodyKind::Kind::unreadableBoundary, {}};
  std::optional<std::string> boundary;
  std::size_t at = 0;
  while (at < parameters.size()) {
    const std::size_t equals = parameters.find('=', at);
    const std::size_t semicolon = parameters.find(';', at);
    if (equals == std::string_view::npos || semicolon < equals) {
      if (semicolon == std::string_view::npos) break;
      at = semicolon + 1;
      continue;
    }
    const std::string name = lowered(trimmed(parameters.substr(at, equals - at), " \t;"));
    at = equals + 1;
    std::optional<std::string> value = parameterValue(parameters, at);
    if (name.starts_with("boundary")) {
      if (name == "boundary*" && value) value = extendedValue(*value);
      if ((name != "boundary" && name != "boundary*") || boundary || !value || value->empty() ||
          value->find_first_of(kTrailingBlanks) != std::string::npos) {
        return unreadable;
      }
      boundary = std::move(value);
    }
    if (!value) break;
  }
  if (!boundary) return {};  // no parts to the library either
  return {BodyKind::Kind::multipart, std::move(*boundary)};
}

// The body kind a Content-Type field (as kept, folded) gives.
BodyKind bodyKindOf(std::string_view field) {
  std::string value(field.substr(field.find(':') + 1));
  std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  const std::size_t semicolon = std::min(value.find(';'), value.size());
  const std::string type = lowered(trimmed(std::string_view(value).substr(0, semicolon)));
  if (type == "multipart" || type.starts_with("multipart/")) {
    return multipartOf(std::string_view(value).substr(std::min(semicolon + 1, value.size())));
  }
  // Every message type but the two that hold no whole message is read as one by the library
  // (or may be): its header block is bounded as the message's.
  if (type.starts_with("message/") && type != "message/partial" &&
      type != "message/external-body") {
    return {BodyKind::Kind::message, {}};
  }
  return {};
}

class Bounder {
 public:
  explicit Bounder(std::string& message) : message_(message) {}

  BoundedMimeBytes::Outcome run() {
    startBlock();
    while (in_ < message_.size() && !stopped_) {
      const std::size_t end = std::min(message_.find('\n', in_), message_.size() - 1) + 1;
      const std::string_view line(message_.data() + in_, end - in_);
      if (inHeaders_) {
        headerLine(line);
      } else {
        bodyLine(line);
      }
    }
    if (inHeaders_ && !stopped_) finishField();
    message_.resize(out_);
    return outcome_;
  }

 private:
  enum class Boundary { none, opening, closing };

  // Which open boundary the line is (innermost first, its closing form before its opening),
  // and its place on the stack.
  std::pair<Boundary, std::size_t> boundaryOf(std::string_view line) const {
    if (!line.starts_with(kDashes) || boundaries_.empty()) return {Boundary::none, 0};
    const std::string_view text =
        line.substr(0, line.find_last_not_of(kTrailingBlanks) + 1).substr(kDashes.size());
    for (std::size_t i = boundaries_.size(); i-- > 0;) {
      const std::string& boundary = boundaries_[i];
      if (!text.starts_with(boundary)) continue;
      const std::string_view rest = text.substr(boundary.size());
      if (rest == kDashes) return {Boundary::closing, i};
      if (rest.empty()) return {Boundary::opening, i};
    }
    return {Boundary::none, 0};
  }

  void keep(std::string_view line) {
    if (out_ != in_) std::memmove(message_.data() + out_, line.data(), line.size());
    out_ += line.size();
    in_ += line.size();
  }

  void drop(std::string_view line) { in_ += line.size(); }

  // Everything from `at` on is left out.
  void cut(std::size_t at, std::string why) {
    out_ = at;
    stopped_ = true;
    outcome_.cut = std::move(why);
  }

  void startBlock() {
    blockStart_ = out_;
    inHeaders_ = true;
    mimeNames_.clear();
    bodyKind_ = {};
    field_.reset();
  }

  // A new part's (or attached message's) header block begins, unless the cap is reached.
  void startPartBlock() {
    if (outcome_.parts == BoundedMimeBytes::kMaxParts) {
      cut(out_, "more than " + std::to_string(BoundedMimeBytes::kMaxParts) + " parts");
      return;
    }
    ++outcome_.parts;
    startBlock();
  }

  void bodyLine(std::string_view line) {
    const auto [boundary, place] = boundaryOf(line);
    keep(line);
    if (boundary == Boundary::none) return;
    boundaries_.resize(place + (boundary == Boundary::opening ? 1 : 0));
    if (boundary == Boundary::opening) startPartBlock();
  }

  void headerLine(std::string_view line) {
    if (boundaryOf(line).first != Boundary::none) {  // a part without a body
      finishField();
      inHeaders_ = false;
      bodyLine(line);
      return;
    }
    if (isContinuation(line)) {
      continueField(line);
      return;
    }
    finishField();
    if (textOf(line).empty()) {
      keep(line);
      endBlock();
    } else if (const std::optional<std::string_view> name = fieldNameOf(line)) {
      startField(*name, line);
    } else {
      drop(line);  // no field: the library passes over it and reads on in the block
    }
  }

  void endBlock() {
    inHeaders_ = false;
    switch (bodyKind_.kind) {
      case BodyKind::Kind::leaf:
        return;
      case BodyKind::Kind::unreadableBoundary:
        cut(out_, "a multipart whose boundary is written oddly");
        return;
      case BodyKind::Kind::message:
        startPartBlock();
        return;
      case BodyKind::Kind::multipart:
        if (boundaries_.size() == BoundedMimeBytes::kMaxNesting) {
          cut(out_, "multiparts nested more than " +
                        std::to_string(BoundedMimeBytes::kMaxNesting) + " deep");
          return;
        }
        boundaries_.push_back(std::move(bodyKind_.boundary));
        return;
    }
  }

  void startField(std::string_view name, std::string_view line) {
    const bool mime = isMimeField(name);
    std::size_t allowance = 0;
    if (mime) {
      std::string key = lowered(name);
      const bool first = std::find(mimeNames_.begin(), mimeNames_.end(), key) == mimeNames_.end();
      if (first && mimeNames_.size() < BoundedMimeBytes::kMaxMimeFieldsPerBlock &&
          name.size() <= kMaxFieldNameBytes) {
        mimeNames_.push_back(std::move(key));
        allowance = BoundedMimeBytes::kMaxFieldBytes;
      }
    } else if (name.size() <= kMaxFieldNameBytes) {
      allowance = std::min(BoundedMimeBytes::kMaxFieldBytes, otherLeft_);
    }
    // A kept field keeps at least its name and colon, else the library would end the block.
    const std::size_t least = line.find(':') + 1 + breakOf(line).size();
    if (allowance < least) {
      field_ = Field{.kept = false};
      drop(line);
      return;
    }
    field_ = Field{.kept = true,
                   .mime = mime,
                   .contentType = equalsNoCase(name, "content-type"),
                   .start = out_,
                   .left = allowance};
    writeFieldLine(line, least - breakOf(line).size());
  }

  void continueField(std::string_view line) {
    // A continuation without a field before it is dropped with the field it would continue.
    if (!field_ || !field_->kept) {
      drop(line);
      return;
    }
    writeFieldLine(line, 1);
  }

  // Writes what the field's allowance leaves of the line, at least `least` bytes of its text
  // and its line break; drops the line when that does not fit.
  void writeFieldLine(std::string_view line, std::size_t least) {
    const std::string_view lineBreak = breakOf(line);
    const std::size_t room = field_->left;
    if (room < least + lineBreak.size()) {
      field_->left = 0;
      drop(line);
      return;
    }
    const std::size_t text = std::min(textOf(line).size(), room - lineBreak.size());
    const std::size_t written = text + lineBreak.size();
    if (field_->mime && mimeUsed_ + written > BoundedMimeBytes::kMaxMimeHeaderBytes) {
      cut(blockStart_, "more than " +
                           std::to_string(BoundedMimeBytes::kMaxMimeHeaderBytes / 1024) +
                           " KB of part headers");
      return;
    }
    if (out_ != in_) std::memmove(message_.data() + out_, line.data(), text);
    std::memmove(message_.data() + out_ + text, lineBreak.data(), lineBreak.size());
    out_ += written;
    in_ += line.size();
    field_->left -= written;
    if (field_->mime) {
      mimeUsed_ += written;
    } else {
      otherLeft_ -= written;
    }
  }

  void finishField() {
    if (field_ && field_->kept && field_->contentType) {
      bodyKind_ = bodyKindOf(std::string_view(message_).substr(field_->start, out_ - field_->start));
    }
    field_.reset();
  }

  struct Field {
    bool kept = false;
    bool mime = false;
    bool contentType = false;
    std::size_t start = 0;  // where its kept text begins
    std::size_t left = 0;   // bytes it may still keep
  };

  std::string& message_;
  std::size_t in_ = 0;   // the next byte to read
  std::size_t out_ = 0;  // where the next kept byte goes; never past in_
  bool stopped_ = false;
  bool inHeaders_ = false;
  std::size_t blockStart_ = 0;
  std::vector<std::string> mimeNames_;  // of the current block, lower-cased
  BodyKind bodyKind_;
  std::optional<Field> field_;
  std::vector<std::string> boundaries_;  // open multiparts, outermost first
  std::size_t otherLeft_ = BoundedMimeBytes::kMaxOtherHeaderBytes;
  std::size_t mimeUsed_ = 0;
  BoundedMimeBytes::Outcome outcome_;
};

}  // namespace

BoundedMimeBytes::Outcome BoundedMimeBytes::bound(std::string& message) {
  return Bounder(message).run();
}

}  // namespace mivora
