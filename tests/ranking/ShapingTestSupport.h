#pragma once

#include <unicode/timezone.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "core/model/MetadataKey.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/model/Url.h"

namespace mivora::shaping_test {

using namespace std::chrono_literals;

inline SearchCandidate fileAt(const std::string& path, double score = 0.5) {
  const Url url = Url::fromFilePath(path);
  return SearchCandidate({.id = path,
                          .type = SearchCandidateType::file,
                          .title = url.lastPathComponent(),
                          .path = url,
                          .localScore = score,
                          .metadata = {{std::string(MetadataKey::isDir), "false"}}});
}

inline SearchCandidate folderAt(const std::string& path, double score = 0.5) {
  SearchCandidate folder = fileAt(path, score);
  folder.metadata()[std::string(MetadataKey::isDir)] = "true";
  return folder;
}

inline SearchCandidate ofType(SearchCandidateType type, const std::string& title,
                              double score = 0.5) {
  return SearchCandidate({.id = title, .type = type, .title = title, .localScore = score});
}

inline SearchIntent intentWith(SearchIntent::Arguments arguments) {
  return SearchIntent(std::move(arguments));
}

// Makes the user's time zone the named one for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zoneId) : previous_(icu::TimeZone::createDefault()) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zoneId));
  }
  ~ScopedTimeZone() { icu::TimeZone::adoptDefault(previous_); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  icu::TimeZone* previous_;
};

}  // namespace mivora::shaping_test
