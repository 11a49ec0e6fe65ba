#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/store/CodeChunk.h"
#include "core/store/MivoraStore.h"
#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

// Answers code questions from the code chunks of the file index: words become index queries,
// and hits become result rows grouped per file. Stateless; any thread, calls may overlap.
// The store's code queries never throw, so neither does anything here.
class CodeSearch {
 public:
  // One matching line of a hit: its number and its text, trimmed.
  struct Place {
    int line = 0;
    std::string text;
    friend bool operator==(const Place&, const Place&) = default;
  };

  // One file of a usage list, described by its first hit in store order.
  struct FileUse {
    std::string path;
    double bestRank = 0;  // lower is better
    bool isTest = false;
    std::vector<Place> places;  // one per line number, ascending
    std::optional<std::string> symbol;
  };

  // A direct answer: definitions first, then the files that use the words.
  struct Answer {
    std::vector<SearchCandidate> candidates;
    std::string summary;
  };

  // How a line is compared with the needles.
  struct LineMatching {
    bool caseSensitive = false;
    bool wholeWord = false;
  };

  static constexpr int kMaxLinesPerHit = 5;
  static constexpr int kKeywordSearchHits = 80;
  static constexpr const char* kCodeSection = "Code";

  // The de-duplicated search terms of the keywords, in order of first appearance: a keyword's
  // identifier words of 2+ characters when there are two or more, else the keyword cleaned to
  // lower-case letters, digits and "_" (dropped below 2 characters).
  static std::vector<std::string> searchTerms(const std::vector<std::string>& keywords);

  // The FTS5 MATCH expression over the symbol, imports and identifiers columns: each term (or
  // its join with a neighbour) as a quoted phrase, a prefix from 3 characters on; terms joined
  // by AND when `all`, else by OR.
  static std::string expression(const std::vector<std::string>& terms, bool all);

  // At most 5 lines of the hit that match every needle, else at most 5 that match some.
  static std::vector<Place> matchingLines(const CodeHit& hit, const std::vector<std::string>& needles,
                                          LineMatching matching);

  // One entry per file in store order of first hit, its matching lines merged; non-test files
  // first, then by best rank.
  static std::vector<FileUse> groupByFile(const std::vector<CodeHit>& hits,
                                          const std::vector<std::string>& needles,
                                          LineMatching matching);

  // The files of the hits, each with every line of its code (comments and strings left out)
  // that holds one of the names as a whole word, spelled as given; read from the file as it is
  // now, or from the hits' text when it can no longer be read. Ordered as groupByFile orders.
  static std::vector<FileUse> usesInFiles(const std::vector<CodeHit>& hits,
                                          const std::vector<std::string>& names);

  // One hit shown as a definition opening at its first line.
  static SearchCandidate definitionCandidate(const CodeHit& hit, int rank, const std::string& section);
  // One file shown with its uses of `name`, opening at its first place.
  static SearchCandidate usageCandidate(const FileUse& use, const std::string& name, int rank,
                                        const std::string& section);

  // The keyword search of the code source: up to `limit` usage files under "Code". No store
  // query when the keywords give no terms.
  static std::vector<SearchCandidate> candidates(const std::vector<std::string>& keywords,
                                                 const std::optional<std::string>& language,
                                                 MivoraStore& store, int limit);

  // The direct answer to a code plan: by the plan's symbol when it names one, else by the
  // keywords (the plan's concept when there are none). Nothing when nothing matched.
  static std::optional<Answer> answer(const QueryPlan& plan, const std::vector<std::string>& keywords,
                                      MivoraStore& store);

 private:
  static std::optional<Answer> symbolAnswer(const std::string& symbol, const QueryPlan& plan,
                                            MivoraStore& store);
  static std::optional<Answer> conceptAnswer(const QueryPlan& plan,
                                             const std::vector<std::string>& keywords,
                                             MivoraStore& store);
};

}  // namespace mivora
