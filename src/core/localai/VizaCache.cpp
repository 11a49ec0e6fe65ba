#include "core/localai/VizaCache.h"

#include <utility>

#include "core/runtime/Text.h"

namespace mivora {

namespace {

constexpr std::string_view kKeySeparator = "::";

}  // namespace

VizaCache::VizaCache(std::size_t queryCapacity, double queryTtlSeconds,
                     std::size_t decisionCapacity, double decisionTtlSeconds,
                     std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)),
      queries_(queryCapacity, queryTtlSeconds),
      decisions_(decisionCapacity, decisionTtlSeconds) {}

Date VizaCache::now() const { return clock_->now(); }

// Both key builders run under the lock: they read a version.
std::string VizaCache::decisionKey(std::string_view lowercasedQuery,
                                   std::string_view candidateId) const {
  std::string key;
  key.reserve(lowercasedQuery.size() + candidateId.size() + modelVersion_.size() +
              2 * kKeySeparator.size());
  key.append(lowercasedQuery).append(kKeySeparator).append(candidateId);
  key.append(kKeySeparator).append(modelVersion_);
  return key;
}

std::string VizaCache::queryKey(std::string_view lowercasedQuery) const {
  return std::string(lowercasedQuery) + "::v" + std::to_string(indexVersion_);
}

std::optional<CachedDecisionEntry> VizaCache::getDecision(std::string_view query,
                                                          std::string_view candidateId) {
  const std::string lowercasedQuery = text::lowercased(query);
  const Date lookupTime = now();
  const std::scoped_lock lock(mutex_);
  return decisions_.find(decisionKey(lowercasedQuery, candidateId), lookupTime);
}

void VizaCache::storeDecision(std::string_view query, std::string_view candidateId,
                              CachedDecisionEntry entry) {
  const std::string lowercasedQuery = text::lowercased(query);
  const std::scoped_lock lock(mutex_);
  decisions_.store(decisionKey(lowercasedQuery, candidateId), std::move(entry));
}

std::optional<CachedQueryEntry> VizaCache::getQuery(std::string_view normalizedQuery) {
  const std::string lowercasedQuery = text::lowercased(normalizedQuery);
  const Date lookupTime = now();
  const std::scoped_lock lock(mutex_);
  return queries_.find(queryKey(lowercasedQuery), lookupTime);
}

void VizaCache::storeQuery(std::string_view normalizedQuery, CachedQueryEntry entry) {
  const std::string lowercasedQuery = text::lowercased(normalizedQuery);
  const std::scoped_lock lock(mutex_);
  queries_.store(queryKey(lowercasedQuery), std::move(entry));
}

void VizaCache::invalidateCandidate(std::string_view candidateId) {
  std::string pattern;
  pattern.append(kKeySeparator).append(candidateId).append(kKeySeparator);
  const std::scoped_lock lock(mutex_);
  decisions_.eraseKeysContaining(pattern);
}

void VizaCache::incrementIndexVersion() {
  const std::scoped_lock lock(mutex_);
  ++indexVersion_;
  queries_.clear();
}

void VizaCache::invalidateAll() {
  const std::scoped_lock lock(mutex_);
  queries_.clear();
  decisions_.clear();
}

std::int64_t VizaCache::currentIndexVersion() const {
  const std::scoped_lock lock(mutex_);
  return indexVersion_;
}

void VizaCache::setCurrentIndexVersion(std::int64_t version) {
  const std::scoped_lock lock(mutex_);
  indexVersion_ = version;
}

std::string VizaCache::currentModelVersion() const {
  const std::scoped_lock lock(mutex_);
  return modelVersion_;
}

void VizaCache::setCurrentModelVersion(std::string version) {
  const std::scoped_lock lock(mutex_);
  modelVersion_ = std::move(version);
}

std::vector<std::string> VizaCache::decisionKeys() const {
  const std::scoped_lock lock(mutex_);
  return decisions_.keysInOrder();
}

std::vector<std::string> VizaCache::queryKeys() const {
  const std::scoped_lock lock(mutex_);
  return queries_.keysInOrder();
}

}  // namespace mivora
