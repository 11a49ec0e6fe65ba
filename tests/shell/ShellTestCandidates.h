#pragma once

#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"

namespace mivora::shelltest {

inline SearchCandidate candidate(const std::string& id, SearchCandidateType type,
                                 double score = 0) {
  SearchCandidate::Fields fields;
  fields.id = id;
  fields.type = type;
  fields.title = id;
  if (type == SearchCandidateType::file && !id.empty() && id.front() == '/') {
    fields.path = Url::fromFilePath(id);
  }
  fields.localScore = score;
  return SearchCandidate(std::move(fields));
}

inline SearchCandidate file(const std::string& path, double score = 0) {
  return candidate(path, SearchCandidateType::file, score);
}

inline SearchCandidate app(const std::string& id, const std::string& title,
                           const std::string& bundlePath) {
  SearchCandidate::Fields fields;
  fields.id = id;
  fields.type = SearchCandidateType::application;
  fields.title = title;
  fields.path = Url::fromFilePath(bundlePath);
  return SearchCandidate(std::move(fields));
}

inline std::vector<std::string> ids(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> result;
  for (const auto& c : candidates) result.push_back(c.id());
  return result;
}

}  // namespace mivora::shelltest
