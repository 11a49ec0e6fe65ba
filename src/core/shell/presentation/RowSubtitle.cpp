#include "core/shell/presentation/RowSubtitle.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "core/model/MetadataKey.h"
#include "core/model/SearchCandidate.h"
#include "core/ranking/RelativeDateFormatter.h"

namespace mivora::RowSubtitle {
namespace {

constexpr std::string_view kPieceSeparator = " \u00B7 ";  // space, middle dot, space
constexpr std::string_view kElision = "/\u2026/";         // slash, ellipsis, slash
constexpr std::string_view kProjectSubtitlePrefix = "Project";
// Rows of mail and code answers: their subtitle already says where the item comes from (the
// sender and the message, the line that matched), and their path may be a private copy.
constexpr std::array<std::string_view, 4> kOwnSubtitleIdPrefixes = {"mail::", "mailatt::",
                                                                    "codedef::", "codeuse::"};
constexpr std::size_t kPiecesBeforeShortening = 5;
constexpr auto kJustModified = std::chrono::seconds(60);

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
}

std::string parentFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string modifiedPiece(Date modified, Date now) {
  if (now - modified < kJustModified) return "Modified just now";
  // Days as the calendar counts them, as a query's "yesterday" or "two days ago" reads them.
  return "Modified " +
         RelativeDateFormatter::shared()->localizedStringByCalendarDays(modified, now);
}

std::string fileSubtitle(const SearchCandidate& candidate, Date now, std::string_view home) {
  std::vector<std::string> pieces{shortFolder(parentFolder(candidate.path()->filePath()), home)};
  if (const auto& subtitle = candidate.subtitle()) {
    const auto own = split(*subtitle, kPieceSeparator);
    for (std::size_t i = 1; i < own.size(); ++i) pieces.emplace_back(own[i]);
  }
  if (!candidate.metadata().contains(std::string(MetadataKey::openedPhrase)) &&
      candidate.modifiedAt()) {
    pieces.push_back(modifiedPiece(*candidate.modifiedAt(), now));
  }
  std::string joined;
  for (const std::string& piece : pieces) {
    if (!joined.empty()) joined += kPieceSeparator;
    joined += piece;
  }
  return joined;
}

bool keepsOwnSubtitle(const SearchCandidate& candidate) {
  return std::ranges::any_of(kOwnSubtitleIdPrefixes, [&](std::string_view prefix) {
    return candidate.id().starts_with(prefix);
  });
}

}  // namespace

std::string abbreviatingHome(std::string_view text, std::string_view home) {
  while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
  if (home.empty() || home == "/") return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto found = text.find(home, start);
    if (found == std::string_view::npos) break;
    const std::size_t end = found + home.size();
    const bool wholePrefix = end == text.size() || text[end] == '/';
    result.append(text.substr(start, found - start));
    result.append(wholePrefix ? std::string_view("~") : home);
    start = end;
  }
  if (start < text.size()) result.append(text.substr(start));
  return result;
}

std::string shortFolder(std::string_view path, std::string_view home) {
  const std::string shown = abbreviatingHome(path, home);
  const auto pieces = split(shown, "/");
  std::vector<std::string_view> named;
  for (const std::string_view piece : pieces) {
    if (!piece.empty()) named.push_back(piece);
  }
  if (named.size() < kPiecesBeforeShortening) return shown;
  std::string shortened = shown.starts_with('~') ? "~" : "";
  shortened += kElision;
  shortened += named[named.size() - 2];
  shortened += '/';
  shortened += named.back();
  return shortened;
}

std::optional<std::string> text(const SearchCandidate& candidate, Date now, std::string_view home) {
  const bool fileRow =
      candidate.type() == SearchCandidateType::file && candidate.path() &&
      !keepsOwnSubtitle(candidate) && !candidate.subtitle().value_or(std::string()).starts_with(kProjectSubtitlePrefix);
  if (fileRow) return fileSubtitle(candidate, now, home);
  if (!candidate.subtitle()) return std::nullopt;
  return abbreviatingHome(*candidate.subtitle(), home);
}

}  // namespace mivora::RowSubtitle
