#include "core/capture/BrowserEvidenceProvider.h"

#include <array>
#include <charconv>

#include "core/browser/HistorySearch.h"
#include "core/model/SecretMasker.h"

namespace mivora {
namespace {

// The shortest decimal form that reads back to the same number.
std::string shortestDecimal(double value) {
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), written.ptr);
}

// A visit's record keeps its address without a password or a token-like parameter.
MivoraEvidenceEvent visitRecord(const BrowserVisit& visit) {
  const std::string url = SecretMasker::storableAddress(visit.url);
  return MivoraEvidenceEvent::normalized({
      .id = "browser::" + visit.browser + "::" + shortestDecimal(secondsSince1970(visit.date)) +
            "::" + url,
      .start = visit.date,
      .end = visit.date,
      .kind = MivoraActivity::Kind::visited,
      .resourceType = SearchCandidateType::webPage,
      .resourceID = url,
      .appName = visit.browser,
      .title = visit.title,
      .sourceURL = url,
      .source = EvidenceSource::browserHistory,
      .strength = EvidenceStrength::browserVisit,
      .confidence = 1,
      .privacyClass = EvidencePrivacyClass::localContextOnly,
  });
}

}  // namespace

BrowserEvidenceProvider::BrowserEvidenceProvider(std::vector<BrowserProfile> profiles,
                                                 IndexPolicy policy)
    : profiles_(std::move(profiles)), policy_(std::move(policy)) {}

std::vector<MivoraEvidenceEvent> BrowserEvidenceProvider::query(const EvidenceQuery& plan) {
  if (!plan.range) return {};
  const std::vector<std::string> terms(plan.terms.begin(), plan.terms.end());
  const BrowserHistoryResult result =
      BrowserHistory::search(profiles_, *plan.range, terms, policy_);
  std::vector<MivoraEvidenceEvent> records;
  records.reserve(result.visits.size());
  for (const BrowserVisit& visit : result.visits) records.push_back(visitRecord(visit));
  return records;
}

}  // namespace mivora
