// The reading half of the evidence store: queries and turning rows back into records.
#include <algorithm>
#include <vector>

#include "core/capture/EvidenceIndex.h"
#include "core/capture/EvidenceWords.h"
#include "core/sqlite/SQLiteDatabase.h"

namespace mivora {
namespace {

constexpr const char* kColumns =
    "id,start_time,end_time,kind,resource_type,resource_id,app_name,app_bundle_id,title,"
    "document_path,source_url,source,strength,confidence,privacy_class,terms";
constexpr const char* kInRange = " FROM evidence_events WHERE end_time>=? AND start_time<=?";
constexpr const char* kNewestFirst = " ORDER BY start_time DESC";
// The searchable text folded once per row: both sides folded, so "café" finds "CAFÉ" in the
// database as it does in the word test. The LIMIT and OFFSET keep SQLite from flattening the
// row source into the outer query, which would fold the text again for every term.
// printf joins the texts in one step (NULL printed as nothing), where "||" makes a string per
// join.
constexpr const char* kFoldedRows =
    ",mivora_fold(printf('%s %s %s %s %s',app_name,title,document_path,source_url,terms)) "
    "AS folded";
constexpr const char* kTermCondition = "instr(folded,?)>0";
constexpr char kTermSeparator = '\x1f';

std::vector<std::string> splitTerms(std::string_view joined) {
  std::vector<std::string> terms;
  std::size_t start = 0;
  while (start <= joined.size()) {
    const std::size_t end = std::min(joined.find(kTermSeparator, start), joined.size());
    if (end > start) terms.emplace_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return terms;
}

// The record of a row of `kSelect`; nothing when a required column is missing or unknown.
std::optional<MivoraEvidenceEvent> readRow(const SQLiteDatabase::Row& row) {
  const auto id = row.string(0);
  const auto kind = enumFromString<MivoraActivity::Kind>(row.string(3).value_or(""));
  const auto source = enumFromString<EvidenceSource>(row.string(11).value_or(""));
  const auto strength = row.isNull(12)
                            ? std::nullopt
                            : evidenceStrengthFromWeight(static_cast<int>(row.int64(12)));
  const auto privacyClass = enumFromString<EvidencePrivacyClass>(row.string(14).value_or(""));
  if (!id || !kind || !source || !strength || !privacyClass) return std::nullopt;

  MivoraEvidenceEvent event{
      .id = *id,
      .start = row.date(1),
      .end = row.date(2),
      .kind = *kind,
      .resourceType = enumFromString<SearchCandidateType>(row.string(4).value_or("")),
      .resourceID = row.string(5),
      .appName = row.string(6),
      .appBundleIdentifier = row.string(7),
      .title = row.string(8),
      .documentPath = row.string(9),
      .sourceURL = row.string(10),
      .source = *source,
      .strength = *strength,
      .confidence = row.real(13),
      .privacyClass = *privacyClass,
      .terms = splitTerms(row.string(15).value_or("")),
  };
  return MivoraEvidenceEvent::normalized(std::move(event));
}

bool intersects(const std::unordered_set<std::string>& words, const std::vector<std::string>& terms) {
  return std::ranges::any_of(terms, [&words](const std::string& term) { return words.contains(term); });
}

// Every condition of the query besides time and the prefilter, in the order they are tested.
bool passes(const MivoraEvidenceEvent& event, const EvidenceQuery& plan,
            const std::vector<std::string>& terms, const IndexPolicy& policy) {
  if (!EvidenceIndex::allows(event, policy)) return false;
  if (!plan.activities.empty() && !plan.activities.contains(event.kind)) return false;
  if (!plan.resourceTypes.empty() &&
      !(event.resourceType && plan.resourceTypes.contains(*event.resourceType)))
    return false;
  if (!plan.sources.empty() && !plan.sources.contains(event.source)) return false;
  if (plan.minimumStrength && weight(event.strength) < weight(*plan.minimumStrength)) return false;
  return terms.empty() || intersects(evidence_words::searchableWords(event), terms);
}

// The query's terms normalized, without empty ones and duplicates, in ascending order.
std::vector<std::string> normalizedTerms(const std::set<std::string>& terms) {
  std::set<std::string> unique;
  for (const std::string& term : terms) {
    std::string normalized = evidence_words::normalized(term);
    if (!normalized.empty()) unique.insert(std::move(normalized));
  }
  return {unique.begin(), unique.end()};
}

}  // namespace

std::vector<MivoraEvidenceEvent> EvidenceIndex::query(const EvidenceQuery& plan,
                                                      const IndexPolicy& policy, Date now) {
  const EvidenceQuery normalizedPlan = EvidenceQuery::normalized(plan);
  const std::vector<std::string> terms = normalizedTerms(normalizedPlan.terms);
  const Date lower = normalizedPlan.range
                         ? normalizedPlan.range->start
                         : now - std::chrono::duration_cast<Date::duration>(retention_);
  const Date upper = normalizedPlan.range ? std::min(normalizedPlan.range->end, now) : now;

  const std::size_t prefilterTerms = std::min(terms.size(), kMaximumPrefilterTerms);
  std::string sql = std::string("SELECT ") + kColumns + kInRange + kNewestFirst;
  if (prefilterTerms > 0) {
    sql = std::string("SELECT ") + kColumns + " FROM (SELECT " + kColumns + kFoldedRows +
          kInRange + kNewestFirst + " LIMIT -1 OFFSET 0) WHERE ";
    for (std::size_t i = 0; i < prefilterTerms; ++i) {
      if (i > 0) sql += " OR ";
      sql += kTermCondition;
    }
  }
  SQLiteDatabase::Values values{lower, upper};
  for (std::size_t i = 0; i < prefilterTerms; ++i) values.emplace_back(terms[i]);

  std::lock_guard lock(mutex_);
  std::vector<MivoraEvidenceEvent> kept;
  guarded([&](SQLiteDatabase& database) {
    auto statement = database.prepare(sql);
    statement.bindValues(values);
    try {
      while (kept.size() < static_cast<std::size_t>(normalizedPlan.limit) && statement.step()) {
        auto event = readRow(statement);
        if (event && passes(*event, normalizedPlan, terms, policy)) kept.push_back(std::move(*event));
      }
    } catch (const SQLiteDatabase::Failure&) {
      // A step that fails ends the answer with what was kept; damage still sets the file aside.
      if (database.foundDamage()) throw;
    }
  });
  return kept;
}

}  // namespace mivora
