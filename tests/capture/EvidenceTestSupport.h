#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/capture/MivoraEvidenceEvent.h"

namespace mivora::capturetest {

using namespace std::chrono_literals;

// A fixed "now" for the evidence tests: 2025-12-06 05:46:40 UTC.
inline const Date kNow = dateFromSecondsSince1970(1'765'000'000);

// A record of an opened document, `ago` before kNow, with the given fields filled in.
inline MivoraEvidenceEvent documentEvent(std::string id, Date start, std::string document,
                                         std::string title = "notes") {
  return MivoraEvidenceEvent::normalized({
      .id = std::move(id),
      .start = start,
      .kind = MivoraActivity::Kind::opened,
      .resourceType = SearchCandidateType::file,
      .resourceID = document,
      .appName = "Text Editor",
      .title = std::move(title),
      .documentPath = document,
      .source = EvidenceSource::mivoraAction,
      .strength = EvidenceStrength::explicitMivoraOpen,
  });
}

inline std::vector<std::string> idsOf(const std::vector<MivoraEvidenceEvent>& events) {
  std::vector<std::string> ids;
  for (const MivoraEvidenceEvent& event : events) ids.push_back(event.id);
  return ids;
}

}  // namespace mivora::capturetest
