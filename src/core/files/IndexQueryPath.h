#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/model/FuzzyMatcher.h"
#include "core/model/IndexPolicy.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/store/MivoraStore.h"

namespace mivora {

class StorageJudge;

// A file request answered from the file index: each keyword is looked up in the full-text
// tables (widened by prefix and by near words when it finds nothing), records are ranked by how
// many keywords they match, filtered by the request, scored by how well name and content match,
// mapped to their project folder for project requests, and admitted only while they still exist
// and the index policy allows them; one on storage that does not answer is admitted by its name
// (`PathsOnDisk`), so a search never waits on such storage. The score travels in metadata "contentMatchScore"; every
// candidate's local score is 0.
//
// Made per request with the store and index policy of that moment. Calls run on the caller's
// thread and may overlap; the store serialises its own reads.
class IndexQueryPath {
 public:
  static constexpr int kExactHitsPerTerm = 3000;
  static constexpr int kPrefixHitsPerTerm = 3000;
  static constexpr int kNearWordsPerTerm = 12;
  // Spellings one edit away that the near words of one request may look up, all its words
  // together, each one index look-up. Its words without hits are widened in order while their
  // spellings fit in what is left (a word of four letters has about 250, one of twelve about
  // 830), so a request of a few misspelt words is widened whole, and a pasted paragraph of
  // words the index lacks costs no more than this.
  static constexpr std::size_t kNearSpellingsPerRequest = 4096;
  static constexpr int kHitsPerNearWord = 1000;
  static constexpr int kConcatenatedTermHits = 1000;
  static constexpr int kAllTermsHits = 500;
  static constexpr std::size_t kRecordsLoaded = 500;
  static constexpr int kListingLimit = 4000;
  static constexpr std::size_t kCancellationPollEvery = 500;
  static constexpr std::size_t kResultLimit = 80;
  static constexpr std::size_t kNarrowedResultLimit = 120;  // with a folder hint or time range

  // `judge`: what is known of the storage the results lie on (the program's when none).
  IndexQueryPath(std::shared_ptr<MivoraStore> store, IndexPolicy policy,
                 FuzzyMatcher matcher = {}, std::shared_ptr<StorageJudge> judge = nullptr);

  // What a request gets once the index may answer: the index query, and when that finds
  // nothing for a time range of at least 300 days whose query names years, the index query once
  // more without the range and with those years as keywords. Empty when `stop` is requested.
  std::vector<SearchCandidate> candidates(const SearchIntent& intent,
                                          std::stop_token stop = {}) const;

  // The index query proper; empty when `stop` is requested at the start or at every 500th record.
  std::vector<SearchCandidate> indexedCandidates(const SearchIntent& intent,
                                                 std::stop_token stop = {}) const;

  // The request of the year retry: no time range, the query's years 1900–2100 added as
  // keywords. Nothing when the range is missing or shorter than 300 days, or no year is named.
  static std::optional<SearchIntent> yearRetryIntent(const SearchIntent& intent);

  // 80, or 120 when the request has a folder hint or a time range.
  static std::size_t resultLimit(const SearchIntent& intent);

 private:
  std::shared_ptr<MivoraStore> store_;
  IndexPolicy policy_;
  FuzzyMatcher matcher_;
  std::shared_ptr<StorageJudge> judge_;
};

}  // namespace mivora
