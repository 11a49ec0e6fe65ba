#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// A location: a file URL for files and folders, any other absolute URL for web pages.
// File URLs keep their path percent-encoded in `string()` and decoded in `filePath()`.
class Url {
 public:
  // The file URL of an absolute path ("/a b" → "file:///a%20b").
  static Url fromFilePath(std::string_view absolutePath);
  // Any text with a scheme ("https://x", "file:///x"); nothing for text without one.
  static std::optional<Url> parse(std::string_view text);

  const std::string& string() const { return text_; }
  std::string_view scheme() const;
  bool isFileUrl() const { return scheme() == "file"; }

  // The decoded path of a file URL, or the path part of any other URL.
  std::string filePath() const;
  // The last non-empty component of the path.
  std::string lastPathComponent() const;
  // What follows the last dot of the last path component; empty when there is no dot.
  std::string pathExtension() const;
  // The host of a hierarchical URL ("https://a.b/c" → "a.b"); empty when there is none.
  std::string host() const;

  friend bool operator==(const Url&, const Url&) = default;

 private:
  explicit Url(std::string text) : text_(std::move(text)) {}
  std::string_view pathPart() const;

  std::string text_;
};

}  // namespace mivora
