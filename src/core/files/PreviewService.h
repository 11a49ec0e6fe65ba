#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/files/PreviewContent.h"
#include "core/files/ThumbnailImage.h"
#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"
#include "core/model/Url.h"

// The preview pane's model of the selected result: its kind, facts, a text snippet around
// the query's terms and, for files, a thumbnail. Reads the file system and the result's own
// fields, never the file index: the text the index holds for a file is handed in. Every
// function blocks on file I/O and belongs off the main thread; any thread; nothing throws,
// a failure only leaves a piece out.
namespace mivora {
class Clock;
class DocumentText;
class FileEnumerator;
class FileTypeDescriptions;
class RelativeDateFormatter;
class ThumbnailMaker;
}  // namespace mivora

namespace mivora::PreviewService {

// What the previews read through; every member is required.
struct Services {
  std::shared_ptr<const Clock> clock;              // the time relative dates are told from
  std::shared_ptr<RelativeDateFormatter> dates;    // "2 hours ago"
  std::shared_ptr<FileTypeDescriptions> fileTypes;  // a file's kind by its extension
  std::shared_ptr<FileEnumerator> files;           // a file's values
  std::shared_ptr<DocumentText> documents;         // the text of PDF, Word and RTF files
  // The thumbnail maker in place at the time of the call.
  std::function<std::shared_ptr<ThumbnailMaker>()> thumbnails;
};

// Characters either side of the matched term in a file's snippet, and in the snippets of
// clipboard entries, screen captures and calendar notes.
inline constexpr std::size_t kFileSnippetRadius = 110;
inline constexpr std::size_t kOtherSnippetRadius = 200;
// What one preview reads at most of a text file, of a PDF and of a rich-text document.
inline constexpr std::size_t kMaxTextFileBytes = 65536;
inline constexpr int kMaxPdfPages = 5;
inline constexpr std::size_t kMaxDocumentCharacters = 20000;
// Thumbnails are drawn for this many pixels per point when the caller knows no screen.
inline constexpr double kNoScreenScale = 2.0;

// The lower-case extensions of files read directly as UTF-8 text.
const std::unordered_set<std::string>& textExtensions();

// The preview of the candidate. `terms` are the query's keywords; `extractedText` is the text
// the file index holds for the candidate's file, used only when the file itself gives none.
// The contents of a file whose name the policy marks as sensitive are not read; those of a
// file whose text holds a credential are read but not shown. A mail attachment tells the
// message it came from (sender, subject, date) instead of its copy's place and dates. Ages
// count calendar days, as the result rows do.
PreviewContent content(const Services& services, const SearchCandidate& candidate,
                       const std::vector<std::string>& terms, const IndexPolicy& policy,
                       const std::optional<std::string>& extractedText = std::nullopt);

// The text a file's snippet is cut from: its own when it is a text file, a PDF or a Word or
// RTF document, else `extractedText`; nothing when neither gives text.
std::optional<std::string> fileText(const Services& services, const Url& file,
                                    const std::optional<std::string>& extractedText);

// The snippet of a file, cut from its `fileText` around the terms.
std::optional<std::string> snippet(const Services& services, const Url& file,
                                   const std::vector<std::string>& terms,
                                   const std::optional<std::string>& extractedText);

// A thumbnail of the file for a square of `sidePoints` points at `scale` pixels per point:
// the desktop's cached one, decoded by the services' thumbnail maker, when it is current and
// the maker can decode it, else one drawn by that maker; nothing when neither has one.
std::optional<ThumbnailImage> thumbnail(const Services& services, const Url& file,
                                        double sidePoints, double scale = kNoScreenScale);

}  // namespace mivora::PreviewService
