#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// A UTF-8 text cut into user-perceived characters (extended grapheme clusters), the unit in
// which name matching counts and compares. The text is kept in NFC, so two characters are
// canonically equivalent exactly when their bytes are equal.
class CharacterText {
 public:
  CharacterText() = default;

  // Cuts `nfcText`, which the caller has already normalised to NFC, into characters.
  explicit CharacterText(std::string nfcText);

  // The text without surrounding white space and line breaks, lower-cased with the root
  // locale's full mapping, in NFC. Accents and punctuation stay.
  static CharacterText prepared(std::string_view text);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view bytes() const { return bytes_; }
  // Whether each character is one byte (plain ASCII without CR LF): character i is byte i.
  bool hasOneBytePerCharacter() const { return ends_.empty(); }
  std::string_view operator[](std::size_t index) const;

  bool operator==(const CharacterText& other) const { return bytes_ == other.bytes_; }

  bool startsWith(const CharacterText& prefix) const;

  // The index of the character where the first whole-character occurrence of `part` begins.
  std::optional<std::size_t> find(const CharacterText& part) const;

  // Only the characters that are letters or numbers (judged by their first code point),
  // joined and cut into characters again.
  CharacterText lettersAndNumbers() const;

  // The pieces between code points that are neither letters, marks nor numbers; empty
  // pieces are dropped.
  std::vector<CharacterText> words() const;

 private:
  std::size_t startOf(std::size_t index) const {
    if (ends_.empty()) return index;
    return index == 0 ? 0 : ends_[index - 1];
  }
  std::size_t endOf(std::size_t index) const { return ends_.empty() ? index + 1 : ends_[index]; }
  bool isBoundary(std::size_t byteOffset) const;

  std::string bytes_;
  // The byte offset just past each character; none when every character is one byte (plain
  // ASCII without CR LF), as most names and copied text are.
  std::vector<std::uint32_t> ends_;
  std::size_t size_ = 0;  // characters
};

}  // namespace mivora
