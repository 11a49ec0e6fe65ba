#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/store/ProvenanceService.h"
#include "platform/ExtendedAttributes.h"
#include "platform/fake/FakeExtendedAttributes.h"
#include "store/IndexerTestSupport.h"
#include "store/StoreTestSupport.h"

namespace mivora::filequerytest {

namespace fs = std::filesystem;

// An instant in November 2023; fixture dates are this plus a few seconds.
constexpr double kBaseInstant = 1'700'000'000;

inline SearchIntent intentFor(std::vector<std::string> keywords,
                              std::optional<ResourceType> resource = std::nullopt) {
  return SearchIntent({.resourceType = resource, .keywords = std::move(keywords)});
}

// A home folder of its own with an index beside it. Files are made on disk and their index rows
// written directly, so each test sets the dates, texts and projects it needs.
struct FixtureHome {
  indexertest::TemporaryHome base;

  const fs::path& home() const { return base.home; }
  MivoraStore& store() const { return *base.store; }
  std::string path(const std::string& relative) const { return base.path(relative); }

  // Writes the file and returns its row: `content` as its text, modified at `modified`.
  IndexEntry file(const std::string& relative, const std::string& content = "",
                  double modified = kBaseInstant) const {
    indexertest::writeFile(path(relative), content);
    return storetest::entry(path(relative), content, storetest::at(modified));
  }

  IndexEntry folder(const std::string& relative, double modified = kBaseInstant) const {
    fs::create_directories(path(relative));
    return storetest::folderEntry(path(relative), storetest::at(modified));
  }

  void index(const std::vector<IndexEntry>& entries) const {
    store().upsert(entries, store().nextGeneration());
  }
};

// Attributes a test sets for provenance reads, and a provenance reader over them.
class FakeProvenance {
 public:
  FakeExtendedAttributes& operator*() const { return *attributes_; }
  FakeExtendedAttributes* operator->() const { return attributes_.get(); }
  std::shared_ptr<const ProvenanceService> service() const { return service_; }

 private:
  std::shared_ptr<FakeExtendedAttributes> attributes_ = std::make_shared<FakeExtendedAttributes>();
  std::shared_ptr<const ProvenanceService> service_ = std::make_shared<const ProvenanceService>(
      ProvenanceService::Services{.attributes = attributes_, .frontmost = nullptr});
};

inline std::vector<std::string> idsOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const SearchCandidate& candidate : candidates) ids.push_back(candidate.id());
  return ids;
}

inline std::vector<std::string> titlesOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> titles;
  for (const SearchCandidate& candidate : candidates) titles.push_back(candidate.title());
  return titles;
}

// The "contentMatchScore" of each candidate by title; -1 when it has none.
inline std::map<std::string, double> scoresByTitle(const std::vector<SearchCandidate>& candidates) {
  std::map<std::string, double> scores;
  for (const SearchCandidate& candidate : candidates) {
    const auto text = candidate.metadataValue("contentMatchScore");
    scores[candidate.title()] = text ? std::stod(*text) : -1;
  }
  return scores;
}

}  // namespace mivora::filequerytest
