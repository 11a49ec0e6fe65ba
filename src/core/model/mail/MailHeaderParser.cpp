#include "core/model/mail/MailHeaderParser.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/mail/MailText.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

constexpr std::string_view kSpacesAndTabs = " \t";

// The header block: the text before the first empty line (CR LF CR LF, else LF LF), or all of
// it when a message has no body.
std::string_view headerBlock(std::string_view text) {
  std::size_t end = text.find("\r\n\r\n");
  if (end == std::string_view::npos) end = text.find("\n\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// The length of the line break at `at`, or 0: LF, VT, FF, CR, NEL, LINE SEPARATOR and
// PARAGRAPH SEPARATOR each end a line (a CR LF pair is two breaks around an empty line).
std::size_t lineBreakAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r') return 1;
  if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) {
    return 2;
  }
  if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[at + 2]);
    if (last == 0xA8 || last == 0xA9) return 3;
  }
  return 0;
}

std::vector<std::string_view> lines(std::string_view block) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t breakLength = lineBreakAt(block, at);
    if (breakLength == 0) {
      ++at;
      continue;
    }
    result.push_back(block.substr(start, at - start));
    at += breakLength;
    start = at;
  }
  result.push_back(block.substr(start));
  return result;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(kSpacesAndTabs);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpacesAndTabs) - begin + 1);
}

std::string asciiLowercased(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Header name (lower-cased, not trimmed) to unfolded value. The first occurrence of a header
// wins; the continuation lines of a repeated one are dropped with it.
std::unordered_map<std::string, std::string> headerTable(std::string_view block) {
  std::unordered_map<std::string, std::string> table;
  std::string* current = nullptr;
  for (const std::string_view line : lines(block)) {
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      if (current != nullptr) {
        current->push_back(' ');
        current->append(trimmed(line));
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto [entry, inserted] =
        table.try_emplace(asciiLowercased(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    current = inserted ? &entry->second : nullptr;
  }
  return table;
}

std::string_view valueOf(const std::unordered_map<std::string, std::string>& table,
                         const std::string& name) {
  const auto found = table.find(name);
  return found == table.end() ? std::string_view() : std::string_view(found->second);
}

}  // namespace

std::optional<MailMessage> parseMailHeaders(std::string_view bytes, std::string path) {
  const std::string text = text::repairedUtf8(bytes.substr(0, kMailHeaderWindow));
  const auto table = headerTable(headerBlock(text));
  if (!table.contains("from") && !table.contains("to") && !table.contains("subject")) {
    return std::nullopt;
  }
  MailMessage message;
  message.path = std::move(path);
  message.subject = std::string(trimmed(MailText::decodeWords(valueOf(table, "subject"))));
  message.from = MailText::parseAddresses(valueOf(table, "from"));
  message.to = MailText::parseAddresses(valueOf(table, "to"));
  message.cc = MailText::parseAddresses(valueOf(table, "cc"));
  // Many messages are held at once: no spare room in their lists.
  message.from.shrink_to_fit();
  message.to.shrink_to_fit();
  message.cc.shrink_to_fit();
  if (table.contains("date")) message.date = MailText::parseDate(valueOf(table, "date"));
  return message;
}

}  // namespace mivora
