#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text of a Word document (.docx): the runs of `word/document.xml`. Pure; any thread.
namespace mivora::DocxText {

// The inflated body is never held past this size: a larger one is read to this point only,
// which keeps a small archive that inflates to gigabytes from exhausting memory.
inline constexpr std::size_t kMaxDocumentXmlBytes = 16 * 1024 * 1024;

// The text of the document in the zip archive's bytes: the `w:t` runs of each paragraph joined,
// every paragraph ending with a line feed, `w:tab` as a tab and `w:br` and `w:cr` as line feeds.
// Nothing when the bytes are not a zip archive holding `word/document.xml` or it is no XML.
std::optional<std::string> plainText(std::string_view archive);

// The same for the document XML itself.
std::optional<std::string> textOfDocumentXml(std::string_view xml);

}  // namespace mivora::DocxText
