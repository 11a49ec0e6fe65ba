#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// A forward-only reader of JSON text that decodes only what its caller asks for and passes
// over everything else without building it, so a large document with a few wanted values is
// read at close to the speed of scanning its bytes. Every call checks the syntax of what it
// reads (of a skipped object or array, its strings and brackets); after the first error
// `failed()` stays true and every call does nothing. Nesting deeper than `maxDepth` levels
// (256 unless a reader of a shallower kind of file asks for less) is an error.
class JsonScanner {
 public:
  static constexpr int kDefaultMaxDepth = 256;

  explicit JsonScanner(std::string_view text, int maxDepth = kDefaultMaxDepth)
      : text_(text), maxDepth_(maxDepth) {}

  // Calls `member` with each key of the object at the cursor (the key's raw text, escapes not
  // decoded). The callback reads the value with the calls below and returns true, or returns
  // false and the value is passed over. False when the value at the cursor is no object (it is
  // passed over) or the text is broken.
  bool forEachMember(const std::function<bool(std::string_view key)>& member);
  // The same for the elements of an array; `element` must read or skip the element.
  bool forEachElement(const std::function<void()>& element);

  // The string at the cursor, its escapes decoded; nothing (and the value passed over) when
  // it is another kind of value.
  std::optional<std::string> string();
  // The string at the cursor as written, escapes not decoded; decode it with `decoded`.
  std::optional<std::string_view> rawString();
  static std::string decoded(std::string_view raw);
  // The whole number at the cursor, when it is one within 64 bits; any other value is passed
  // over and gives nothing.
  std::optional<std::int64_t> integer();
  // The boolean at the cursor; any other value is passed over and gives nothing.
  std::optional<bool> boolean();
  // Passes over the value at the cursor. Inside a skipped object or array only the strings and
  // the matching of brackets are checked.
  void skip();

  // Whether the text so far was broken.
  bool failed() const { return failed_; }
  // Whether the text failed by nesting deeper than the limit.
  bool tooDeep() const { return tooDeep_; }
  // Whether the whole text was one well-formed value.
  bool finished();

 private:
  char peek();
  bool expect(char c);
  bool fail();
  void skipLiteral(std::string_view word);
  void skipNumber();
  void skipContainer();
  bool enter();

  std::string_view text_;
  int maxDepth_;
  std::size_t position_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  bool tooDeep_ = false;
};

}  // namespace mivora
