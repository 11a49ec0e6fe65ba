#include "core/files/IndexQueryPath.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <ranges>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/files/FileCandidates.h"
#include "core/files/PathsOnDisk.h"
#include "core/files/TimeRangeDates.h"
#include "core/model/FileCategory.h"
#include "core/model/MetadataKey.h"
#include "core/model/StandardFolders.h"
#include "core/ranking/IntentFilter.h"
#include "core/ranking/RankingText.h"
#include "core/understanding/analysis/CodeLanguage.h"
#include "core/understanding/analysis/QueryText.h"

namespace mivora {
namespace {

using Id = std::int64_t;
using RecordList = std::vector<std::pair<Id, FileRecord>>;

// Scores.
constexpr double kScoreWithoutKeywords = 0.9;
constexpr double kJoinedNameFloor = 0.5;  // only where a filter chose the listed records
constexpr double kNameHitFloor = 0.92;
constexpr double kStrongFuzzyScore = 0.55;
constexpr double kMatchedTermScore = 0.2;
constexpr double kProjectContentWeight = 0.75;  // folders and project files say more in content
constexpr double kPlainContentWeight = 0.45;
constexpr std::size_t kLowCoverageTerms = 3;
constexpr double kLowCoverage = 0.4;
constexpr double kLowCoverageFactor = 0.45;
constexpr double kCoverageBase = 0.35;
constexpr double kCoverageWeight = 0.5;
constexpr double kStrongWeight = 0.15;
constexpr double kProjectFolderFactor = 1.35;
constexpr double kEqualScoreTolerance = 0.001;

// Definitions looked up per term: enough for every file of a code base that declares a name.
constexpr int kDefinitionsPerTerm = 50;

// The year retry.
constexpr std::chrono::seconds kYearRetryMinimumRange{25'920'000};  // 300 days
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
constexpr std::size_t kYearDigits = 4;

enum class ScoringMode { none, perTerm, joinedName };

// What the term lookups found: one id set per term and each id's best position in any list.
struct Hits {
  std::vector<std::unordered_set<Id>> termSets;
  std::unordered_map<Id, std::size_t> bestPosition;

  void notePositions(const std::vector<Id>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto [found, inserted] = bestPosition.try_emplace(list[i], i);
      if (!inserted && i < found->second) found->second = i;
    }
  }
  void addToEveryTerm(const std::vector<Id>& ids) {
    for (auto& set : termSets) set.insert(ids.begin(), ids.end());
  }
};

// A record that passed the filters, with what orders it among the others; its candidate is
// made only when it is shown.
struct ScoredRecord {
  std::size_t index;  // in the records chosen
  double score;
  bool contentHit;
  Date date;  // the date its candidate sorts by
};

std::optional<FileCategory> categoryOf(const SearchIntent& intent) {
  if (!intent.resourceType || intent.resourceType->kind != ResourceType::Kind::file) {
    return std::nullopt;
  }
  return intent.resourceType->fileCategory;
}

bool isProjectRequest(const SearchIntent& intent) {
  return categoryOf(intent) == FileCategory::project;
}

// A time range or a folder chose the records: a listing of them answers the request even when
// its words are found nowhere. A kind never stands in for the words: every PDF or every code
// file would answer a name that none of them holds.
bool isNarrowed(const SearchIntent& intent) { return intent.timeRange || intent.folderHint; }

// The language a word names beside a request for code ("python scripts"): the files' language,
// not a word to find in them.
std::optional<CodeLanguage> namedLanguage(const std::string& keyword, const SearchIntent& intent) {
  if (categoryOf(intent) != FileCategory::code) return std::nullopt;
  return CodeLanguage::named(RankingText::lowercased(keyword));
}

std::set<std::string> namedLanguagesExtensions(const SearchIntent& intent) {
  std::set<std::string> wanted;
  for (const std::string& keyword : intent.keywords) {
    if (const auto language = namedLanguage(keyword, intent)) {
      wanted.insert(language->extensions.begin(), language->extensions.end());
    }
  }
  return wanted;
}

// The named format's extensions, else those of the languages the words name, else every
// extension of the kind.
std::set<std::string> wantedExtensions(FileCategory category, const SearchIntent& intent) {
  if (!intent.fileExtensions.empty()) {
    return {intent.fileExtensions.begin(), intent.fileExtensions.end()};
  }
  if (std::set<std::string> languages = namedLanguagesExtensions(intent); !languages.empty()) {
    return languages;
  }
  const auto listed = extensions(category);
  return {listed.begin(), listed.end()};
}

// A file name's extension typed beside the name ("zorblat.pdf") is the kind the filter asks for,
// not a word to look for: every file of the kind holds it. Alone it stays the request's word.
std::vector<std::string> termsOf(const SearchIntent& intent) {
  std::vector<std::string> terms;
  for (const std::string& keyword : intent.keywords) {
    if (!keyword.empty() && !namedLanguage(keyword, intent)) {
      terms.push_back(RankingText::lowercased(keyword));
    }
  }
  const std::optional<FileCategory> category = categoryOf(intent);
  if (!category || terms.size() < 2) return terms;
  const std::set<std::string> kindWords = wantedExtensions(*category, intent);
  std::vector<std::string> named;
  std::ranges::copy_if(terms, std::back_inserter(named),
                       [&](const std::string& term) { return !kindWords.contains(term); });
  return named.empty() ? terms : named;
}

MivoraStore::RecentQuery listingQuery(const SearchIntent& intent, bool wordless) {
  MivoraStore::RecentQuery query{.modifiedIn = intent.timeRange,
                                 .pathContaining = intent.folderHint,
                                 .limit = IndexQueryPath::kListingLimit};
  const std::optional<FileCategory> category = categoryOf(intent);
  // Without words or a kind, the request lists what changed lately: files, which the folders
  // holding them would crowd out (a folder changes with every file put into it).
  if (wordless && !category) query.directoriesOnly = false;
  if (category) {
    if (*category == FileCategory::folder) {
      query.directoriesOnly = true;
    } else if (*category == FileCategory::project) {
      query.projectsOnly = true;
    } else {
      query.directoriesOnly = false;
      // Screenshots are told by name or by the folder they are saved in; asking for those in
      // the listing keeps a large photo library from filling it first.
      if (*category == FileCategory::screenshot) {
        query.namedOrBelow = MivoraStore::RecentQuery::NamedOrBelow{
            .namePrefix = "screenshot",
            .folders = {MivoraStore::canonical(StandardFolders::current().screenshots().string())}};
      }
      query.extensions = wantedExtensions(*category, intent);
    }
  }
  return query;
}

RecordList listRecords(MivoraStore& store, const SearchIntent& intent, bool wordless,
                       const std::stop_token& stop) {
  RecordList records;
  for (auto& [id, record] : store.recent(listingQuery(intent, wordless), stop)) {
    records.emplace_back(id, std::move(record));
  }
  return records;
}

// One full-text lookup per term: the last term (the word being typed) as a prefix, whose hits
// hold every exact hit and list whole-word name hits first; another term exactly, and as a
// prefix only when it is found nowhere; then by its near words while the request's budget for
// them lasts.
std::vector<Id> termHits(MivoraStore& store, const std::string& term, bool isLast,
                         MivoraStore::NearWordBudget& nearWords, const std::stop_token& stop) {
  std::vector<Id> hits;
  if (!isLast) {
    hits = store.matches(term, /*prefix=*/false, IndexQueryPath::kExactHitsPerTerm, stop);
  }
  if (hits.empty()) {
    hits = store.matches(term, /*prefix=*/true, IndexQueryPath::kPrefixHitsPerTerm, stop);
  }
  if (hits.empty()) {
    for (const std::string& near :
         store.vocabulary(term, IndexQueryPath::kNearWordsPerTerm, nearWords, stop)) {
      const auto found =
          store.matches(near, /*prefix=*/false, IndexQueryPath::kHitsPerNearWord, stop);
      hits.insert(hits.end(), found.begin(), found.end());
    }
  }
  return hits;
}

Hits lookUp(MivoraStore& store, const std::vector<std::string>& terms,
            const std::stop_token& stop) {
  Hits hits;
  MivoraStore::NearWordBudget nearWords{IndexQueryPath::kNearSpellingsPerRequest};
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const std::vector<Id> list =
        termHits(store, terms[k], k + 1 == terms.size(), nearWords, stop);
    hits.notePositions(list);
    hits.termSets.emplace_back(list.begin(), list.end());
  }
  if (terms.size() >= 2) {
    std::string concatenated;
    for (const std::string& term : terms) concatenated += term;
    hits.addToEveryTerm(store.matches(concatenated, /*prefix=*/false,
                                      IndexQueryPath::kConcatenatedTermHits, stop));
    const std::vector<Id> all = store.matchesAll(terms, IndexQueryPath::kAllTermsHits, stop);
    hits.addToEveryTerm(all);
    hits.notePositions(all);
  }
  return hits;
}

// The ids found for most terms first, then those found nearest the top of a list.
std::vector<Id> rankedIds(const Hits& hits) {
  std::unordered_map<Id, std::size_t> counts;
  for (const auto& set : hits.termSets) {
    for (const Id id : set) ++counts[id];
  }
  struct Ranked {
    std::size_t count;
    std::size_t position;  // the largest for an id without one
    Id id;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(counts.size());
  for (const auto& [id, count] : counts) {
    const auto found = hits.bestPosition.find(id);
    ranked.push_back({count,
                      found == hits.bestPosition.end() ? std::numeric_limits<std::size_t>::max()
                                                       : found->second,
                      id});
  }
  const auto byRank = [](const Ranked& a, const Ranked& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.position != b.position) return a.position < b.position;
    return a.id < b.id;
  };
  const std::size_t kept = std::min(ranked.size(), IndexQueryPath::kRecordsLoaded);
  std::ranges::partial_sort(ranked, ranked.begin() + static_cast<std::ptrdiff_t>(kept), byRank);
  std::vector<Id> ids;
  ids.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) ids.push_back(ranked[i].id);
  return ids;
}

RecordList loadRecords(MivoraStore& store, const std::vector<Id>& ids,
                       const std::stop_token& stop) {
  auto loaded = store.records(ids, stop);
  RecordList records;
  records.reserve(ids.size());
  for (const Id id : ids) {
    if (auto found = loaded.find(id); found != loaded.end()) {
      records.emplace_back(id, std::move(found->second));
    }
  }
  return records;
}

bool hasComponent(std::string_view path, std::string_view name) {
  for (const auto piece : std::views::split(path, '/')) {
    const std::string_view component(piece.begin(), piece.end());
    if (!component.empty() && RankingText::equalIgnoringCase(component, name)) return true;
  }
  return false;
}

double contentWeight(const FileRecord& record) {
  const bool projectLike =
      record.isDirectory || !record.projectRoot.empty() || record.projectDescription.has_value();
  return projectLike ? kProjectContentWeight : kPlainContentWeight;
}

// The query's terms in the forms the scoring compares, each made once for all the records.
struct Terms {
  std::vector<std::string> lowered;  // in keyword order, duplicates kept
  std::vector<std::string> compact;  // letters and digits only
  std::vector<FuzzyMatcher::Prepared> matched;  // ready to be matched against names
  std::string joined;                // separated by single spaces

  explicit Terms(const SearchIntent& intent) : lowered(termsOf(intent)) {
    for (const std::string& term : lowered) {
      compact.push_back(RankingText::compactLetterDigits(term));
      matched.emplace_back(term);
      if (!joined.empty()) joined += ' ';
      joined += term;
    }
  }

  // No terms at all, or at least one with a letter or digit: terms of symbols alone name
  // nothing the index could hold.
  bool hasLetterOrDigit() const {
    return lowered.empty() ||
           std::ranges::any_of(compact, [](const std::string& term) { return !term.empty(); });
  }
};

// What the scoring found about one record.
struct RecordScore {
  double value = 0;
  bool contentHit = false;  // a term was found in the record's text, not in its name or place
};

// Whether the term is among the words the index holds for the record's folders or its
// provenance: a hit there is no hit in its contents.
bool isPlaceOrSourceHit(const FileRecord& record, const std::string& term) {
  const std::string folder = RankingText::lowercased(
      std::string_view(record.path).substr(0, record.path.rfind('/') + 1));
  if (RankingText::contains(folder, term)) return true;
  for (const auto* field : {&record.service, &record.domain, &record.sender, &record.originApp}) {
    if (*field && RankingText::contains(RankingText::lowercased(**field), term)) return true;
  }
  return false;
}

// How well the record's name and content match each term; nothing when no term matched.
std::optional<RecordScore> perTermScore(Id id, const FileRecord& record, const Terms& query,
                                        const Hits& hits, const FuzzyMatcher& matcher) {
  const std::vector<std::string>& terms = query.lowered;
  const std::string lowerName = RankingText::lowercased(record.name);
  const std::string compactName = RankingText::compactLetterDigits(lowerName);
  double total = 0;
  std::size_t matched = 0;
  std::size_t strong = 0;
  bool contentHit = false;
  // The name is made ready for matching once, at the first term it is matched against.
  std::optional<FuzzyMatcher::Prepared> matchedName;
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const std::string& compactTerm = query.compact[k];
    const bool nameHit = RankingText::contains(lowerName, terms[k]) ||
                         (!compactTerm.empty() && RankingText::contains(compactName, compactTerm));
    const bool indexHit = hits.termSets[k].contains(id);
    double termScore = 0;
    if (indexHit && !nameHit) {
      termScore = contentWeight(record);
      ++matched;
      contentHit = contentHit || !isPlaceOrSourceHit(record, terms[k]);
    } else {
      if (!matchedName) matchedName.emplace(record.name);
      const double fuzzy = matcher.score(*matchedName, query.matched[k]);
      if (nameHit || fuzzy > kStrongFuzzyScore) {
        termScore = nameHit ? std::max(fuzzy, kNameHitFloor) : fuzzy;
        ++strong;
      } else {
        termScore = std::max(fuzzy, 0.0);
      }
      if (termScore > kMatchedTermScore) ++matched;
    }
    total += termScore;
  }
  if (matched == 0) return std::nullopt;

  const double n = static_cast<double>(terms.size());
  const double coverage = static_cast<double>(matched) / n;
  const double average = total / static_cast<double>(matched);
  double score = terms.size() >= kLowCoverageTerms && coverage < kLowCoverage
                     ? average * coverage * kLowCoverageFactor
                     : average * (kCoverageBase + kCoverageWeight * coverage +
                                  kStrongWeight * static_cast<double>(strong) / n);
  const bool projectFolder = record.isDirectory && (record.projectRoot == record.path ||
                                                    record.projectDescription.has_value());
  if (projectFolder) score = std::min(1.0, score * kProjectFolderFactor);
  return RecordScore{.value = score, .contentHit = contentHit};
}

// The words joined against the name, for a listing made because no term was found anywhere.
// A listing a time range or folder chose keeps every record, never below one half; any other
// keeps only names close to the words, or the whole index would answer words it does not hold.
std::optional<RecordScore> joinedNameScore(const FileRecord& record, const Terms& query,
                                           bool narrowed, const FuzzyMatcher& matcher) {
  const double score = matcher.score(record.name, query.joined);
  if (narrowed) return RecordScore{.value = std::max(kJoinedNameFloor, score)};
  if (score > kStrongFuzzyScore) return RecordScore{.value = score};
  return std::nullopt;
}

// The date a record's candidate sorts by: its modification date, else its creation date (a
// project's candidate carries only the modification date of the record that found it).
Date sortDate(const FileRecord& record, bool project) {
  if (project) return record.modified.value_or(kDistantPast);
  return record.modified.value_or(record.created.value_or(kDistantPast));
}

bool isFourDigitYear(const std::string& word) {
  if (word.size() != kYearDigits) return false;
  if (!std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int year = std::stoi(word);
  return year >= kFirstYear && year <= kLastYear;
}

// One call's state: what the term lookups found and the project descriptions fetched so far.
class Query {
 public:
  Query(MivoraStore& store, const IndexPolicy& policy, const FuzzyMatcher& matcher,
        const SearchIntent& intent, std::shared_ptr<StorageJudge> judge)
      : store_(store), policy_(policy), matcher_(matcher), intent_(intent),
        filterIntent_(intent), terms_(intent), projects_(isProjectRequest(intent)),
        pathsOnDisk_(std::move(judge)) {
    // A project request filters by time only: its matched files are mapped to their folder.
    if (projects_) filterIntent_.resourceType.reset();
  }

  std::vector<SearchCandidate> run(std::stop_token stop) {
    if (intent_.namesNothing() || !terms_.hasLetterOrDigit()) return {};
    stop_ = stop;
    const RecordList records = chooseRecords();
    std::vector<ScoredRecord> scored;
    if (stop.stop_requested()) return {};
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i % IndexQueryPath::kCancellationPollEvery == 0 && stop.stop_requested()) return {};
      if (auto passed = scoredRecord(i, records[i].first, records[i].second)) {
        scored.push_back(*passed);
      }
    }
    return admitted(records, std::move(scored));
  }

 private:
  RecordList chooseRecords() {
    if (terms_.lowered.empty()) {
      mode_ = ScoringMode::none;
      return listShown();
    }
    hits_ = lookUp(store_, terms_.lowered, stop_);
    const std::vector<Id> ids = rankedIds(hits_);
    if (ids.empty()) {
      mode_ = ScoringMode::joinedName;
      return listRecords(store_, intent_, /*wordless=*/false, stop_);
    }
    mode_ = ScoringMode::perTerm;
    definers_ = definingPaths();
    return loadRecords(store_, ids, stop_);
  }

  // A listing without words scores every record alike, so its candidates are shown newest
  // first, in the listing's own order: the listing is read until enough of its records would
  // be shown and a later record cannot sort before them. One without a modification date sorts
  // by its creation date yet comes last in the listing, so an index holding any is read whole.
  RecordList listShown() {
    const std::size_t limit = IndexQueryPath::resultLimit(intent_);
    const bool wholeListing = store_.hasUndatedEntries(stop_);
    RecordList records;
    std::unordered_set<std::string> shown;
    store_.recent(
        listingQuery(intent_, /*wordless=*/true),
        [&](MivoraStore::IndexedRecord&& entry) {
          records.emplace_back(entry.id, std::move(entry.record));
          const auto& [id, record] = records.back();
          if (!wholeListing && scoredRecord(records.size() - 1, id, record)) {
            const std::string& candidateId = projects_ ? record.projectRoot : record.path;
            if (!shown.contains(candidateId) && mayShow(candidateId)) shown.insert(candidateId);
          }
          return wholeListing || shown.size() < limit || !record.modified;
        },
        stop_);
    return records;
  }

  // The files whose code declares one of the terms as a symbol.
  std::unordered_set<std::string> definingPaths() const {
    std::unordered_set<std::string> paths;
    for (std::size_t k = 0; k < terms_.lowered.size(); ++k) {
      if (terms_.compact[k].empty()) continue;
      for (CodeHit& hit : store_.codeDefinitions(terms_.lowered[k], kDefinitionsPerTerm, stop_)) {
        paths.insert(std::move(hit.path));
      }
    }
    return paths;
  }

  std::optional<RecordScore> score(Id id, const FileRecord& record) const {
    switch (mode_) {
      case ScoringMode::none:
        return RecordScore{.value = kScoreWithoutKeywords};
      case ScoringMode::joinedName:
        return joinedNameScore(record, terms_, isNarrowed(intent_), matcher_);
      case ScoringMode::perTerm:
        return perTermScore(id, record, terms_, hits_, matcher_);
    }
    return std::nullopt;
  }

  std::optional<ScoredRecord> scoredRecord(std::size_t index, Id id, const FileRecord& record) {
    if (intent_.folderHint && !hasComponent(record.path, *intent_.folderHint)) return std::nullopt;
    const TimeRangeDates::ItemDates kept =
        TimeRangeDates::forTimeRange({record.modified, record.created, record.added},
                                     receivesArrivals(record.path));
    const std::optional<Date> dates[] = {kept.modified, kept.created, kept.added};
    if (!IntentFilter::matchesIntent(record.url(), record.name, record.isDirectory, dates,
                                     filterIntent_)) {
      return std::nullopt;
    }
    const std::optional<RecordScore> value = score(id, record);
    if (!value) return std::nullopt;
    if (projects_ && record.projectRoot.empty()) return std::nullopt;
    return ScoredRecord{.index = index,
                        .score = value->value,
                        .contentHit = value->contentHit,
                        .date = sortDate(record, projects_)};
  }

  SearchCandidate candidate(const FileRecord& record, const ScoredRecord& scored) {
    SearchCandidate candidate =
        projects_ ? FileCandidates::projectCandidate(record, scored.score, record.projectRoot,
                                                     projectDescription(record))
                  : FileCandidates::candidate(record, scored.score);
    if (!projects_ && definers_.contains(record.path)) {
      candidate.metadata()[std::string(MetadataKey::definesSymbol)] = "true";
    }
    if (scored.contentHit) candidate.metadata()[std::string(MetadataKey::contentHit)] = "true";
    return candidate;
  }

  const std::string& projectDescription(const FileRecord& record) {
    const auto cached = descriptions_.find(record.projectRoot);
    if (cached != descriptions_.end()) return cached->second;
    std::string description;
    if (record.path == record.projectRoot) {
      description = record.projectDescription.value_or("");
    } else if (const auto root = store_.record(record.projectRoot, stop_)) {
      description = root->projectDescription.value_or("");
    }
    return descriptions_.emplace(record.projectRoot, std::move(description)).first->second;
  }

  // Best first, nearly equal scores newest first; each id once, only what may still be shown.
  // Only the candidates shown are made.
  std::vector<SearchCandidate> admitted(const RecordList& records,
                                        std::vector<ScoredRecord> scored) {
    std::ranges::stable_sort(scored, [](const ScoredRecord& a, const ScoredRecord& b) {
      if (std::abs(a.score - b.score) > kEqualScoreTolerance) return a.score > b.score;
      return a.date > b.date;
    });
    const std::size_t limit = IndexQueryPath::resultLimit(intent_);
    std::vector<SearchCandidate> result;
    std::unordered_set<std::string> seen;
    for (const ScoredRecord& entry : scored) {
      if (result.size() >= limit) break;
      const FileRecord& record = records[entry.index].second;
      // A candidate's id is its path, or its project's folder for a project request.
      const std::string& id = projects_ ? record.projectRoot : record.path;
      if (!seen.insert(id).second) continue;
      if (!mayShow(id)) continue;
      result.push_back(candidate(record, entry));
    }
    return result;
  }

  // Not excluded in any of its forms, and on disk. A path as the index writes it (absolute and
  // normalised) has its canonical form found through its folder's, resolved once per search:
  // the form resolves exactly when the path leads to something on disk. A path on storage that
  // does not answer is shown by its name, as the index holds it.
  bool mayShow(const std::string& path) {
    if (!path.starts_with('/') || IndexPolicy::normalize(path) != path) {
      if (policy_.excludesAnyFormOf(path)) return false;
      return pathsOnDisk_.exists(path);
    }
    if (policy_.isExcluded(path)) return false;
    const std::optional<std::string> canonical = pathsOnDisk_.canonical(path);
    return canonical && !policy_.isExcluded(*canonical);
  }

  // Only a time range asks, so the user's folders are read once, at the first record it tests.
  bool receivesArrivals(const std::string& path) {
    if (!intent_.timeRange) return false;
    if (!folders_) folders_ = StandardFolders::current();
    return folders_->receivesArrivals(path);
  }

  MivoraStore& store_;
  const IndexPolicy& policy_;
  const FuzzyMatcher& matcher_;
  const SearchIntent& intent_;
  SearchIntent filterIntent_;
  const Terms terms_;
  const bool projects_;
  ScoringMode mode_ = ScoringMode::none;
  Hits hits_;
  std::unordered_set<std::string> definers_;  // paths of records that declare a term
  std::unordered_map<std::string, std::string> descriptions_;
  std::optional<StandardFolders> folders_;
  std::stop_token stop_;  // a search replaced meanwhile stops its store reads early
  PathsOnDisk pathsOnDisk_;
};

}  // namespace

IndexQueryPath::IndexQueryPath(std::shared_ptr<MivoraStore> store, IndexPolicy policy,
                               FuzzyMatcher matcher, std::shared_ptr<StorageJudge> judge)
    : store_(std::move(store)), policy_(std::move(policy)), matcher_(matcher),
      judge_(std::move(judge)) {}

std::vector<SearchCandidate> IndexQueryPath::candidates(const SearchIntent& intent,
                                                        std::stop_token stop) const {
  std::vector<SearchCandidate> found = indexedCandidates(intent, stop);
  if (!found.empty() || stop.stop_requested()) return found;
  if (const auto retry = yearRetryIntent(intent)) return indexedCandidates(*retry, stop);
  return {};
}

std::vector<SearchCandidate> IndexQueryPath::indexedCandidates(const SearchIntent& intent,
                                                               std::stop_token stop) const {
  if (!store_ || stop.stop_requested()) return {};
  return Query(*store_, policy_, matcher_, intent, judge_).run(stop);
}

std::optional<SearchIntent> IndexQueryPath::yearRetryIntent(const SearchIntent& intent) {
  if (!intent.timeRange) return std::nullopt;
  if (intent.timeRange->end - intent.timeRange->start < kYearRetryMinimumRange) {
    return std::nullopt;
  }
  std::vector<std::string> years;
  for (std::string& word : QueryText::words(intent.rawQuery)) {
    if (isFourDigitYear(word)) years.push_back(std::move(word));
  }
  if (years.empty()) return std::nullopt;
  SearchIntent retry = intent;
  retry.timeRange.reset();
  for (std::string& year : years) {
    if (std::ranges::find(retry.keywords, year) == retry.keywords.end()) {
      retry.keywords.push_back(std::move(year));
    }
  }
  return retry;
}

std::size_t IndexQueryPath::resultLimit(const SearchIntent& intent) {
  return intent.folderHint || intent.timeRange ? kNarrowedResultLimit : kResultLimit;
}

}  // namespace mivora
