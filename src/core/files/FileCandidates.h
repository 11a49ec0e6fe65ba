#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/SearchCandidate.h"
#include "core/store/FileRecord.h"

namespace mivora {
class FileEnumerator;
class ProvenanceService;
}  // namespace mivora

// How a file or folder becomes a search result: from a row of the file index, from a path read
// on disk, or as the project folder a matched row belongs to. The metadata written here is what
// the rankers, contextual search and the launcher read. No policy and no existence test is
// applied to index rows: callers check what they need. Any thread.
namespace mivora::FileCandidates {

// Space, middle dot, space, "from", space.
inline constexpr std::string_view kSourceSeparator = " \u00B7 from ";
inline constexpr std::string_view kProjectSubtitle = "Project \u00B7 ";
inline constexpr std::string_view kProjectMatchedSubtitle = "Project \u00B7 matched ";

// The name of the folder holding the item ("/home/ana/Documents/plan.pdf" → "Documents").
std::string folderName(std::string_view path);
// The folder name, followed by " · from " and the source when there is one.
std::string subtitle(std::string_view folder, const std::optional<std::string>& source);
// The shortest decimal text that reads back as the same double ("0.9", "0.33").
std::string numberText(double value);

// The result for one index row; "contentMatchScore" only when a score is given. Pure.
SearchCandidate candidate(const FileRecord& record, std::optional<double> score = std::nullopt);

// What a path's result is read through: the file values, and where a download came from.
struct DiskReaders {
  FileEnumerator& files;
  const ProvenanceService& provenance;
};

// The result for an absolute path read from disk now; nothing when nothing exists there.
// Provenance is read only where files arrive (the user's Downloads and Desktop folders, or a
// path through "/Downloads" or "/Desktop"). Blocking reads.
std::optional<SearchCandidate> candidateForPath(std::string_view path, const DiskReaders& readers);

// The project folder `root` standing for the matched row, with the row's score; `description`
// is the root's project description (empty for none). Pure.
SearchCandidate projectCandidate(const FileRecord& matched, double score, std::string_view root,
                                 std::string_view description);

}  // namespace mivora::FileCandidates
