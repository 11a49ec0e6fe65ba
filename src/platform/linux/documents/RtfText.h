#pragma once

#include <optional>
#include <string>
#include <string_view>

// The visible text of an RTF document, by a small reader of its own: only the text of the body
// is wanted, not its formatting. Pure; any thread.
namespace mivora::RtfText {

// The body text: code-page bytes (`\'hh`) decoded in the document's code page (`\ansicpg`, else
// the one its character set names), `\uN` escapes with the `\ucN` replacement characters after
// them skipped, `\par` and `\line` as line feeds, `\tab` as a tab. Ignorable destinations
// (`{\*…}`), the font, colour and style tables, `\info`, pictures and the other groups that hold
// no visible text are skipped. Nothing when the bytes do not begin with "{\rtf".
std::optional<std::string> plainText(std::string_view rtf);

}  // namespace mivora::RtfText
