#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// The small text operations the project catalog's readers share. Lines end at a line feed,
// and a carriage return before it belongs to the line break, so files written with CR LF read
// like any other.
struct ManifestText {
  // Manifests and configuration files are read whole; a file past this size is not one of them.
  static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

  // The whole text of a regular UTF-8 file of at most `kMaxFileBytes`, read without following a
  // symbolic link; nothing otherwise.
  static std::optional<std::string> read(const std::filesystem::path& file);
  // The lines of the text; empty lines are kept only when asked for.
  static std::vector<std::string_view> lines(std::string_view text, bool keepEmpty);
  // Horizontal white space (Unicode space separators and the tab) removed from both ends.
  static std::string_view trimmed(std::string_view text);
  // The given ASCII characters removed from both ends.
  static std::string_view trimmedOf(std::string_view text, std::string_view characters);
  // The non-empty pieces between any of the ASCII separator characters.
  static std::vector<std::string_view> pieces(std::string_view text, std::string_view separators);
  // The non-empty pieces between occurrences of the separator text.
  static std::vector<std::string_view> piecesAt(std::string_view text, std::string_view separator);
  // Every occurrence of each of the texts removed, in the given order.
  static std::string removingAll(std::string_view text,
                                 std::initializer_list<std::string_view> texts);
  // How many trailing bytes form the start of a multi-byte character whose remaining bytes are
  // missing (0 to 3).
  static std::size_t incompleteTailLength(std::string_view bytes);
};

}  // namespace mivora
