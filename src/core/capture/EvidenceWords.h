#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "core/capture/MivoraEvidenceEvent.h"

namespace mivora::evidence_words {

// A query term or a stored word as the store compares them: case and diacritics folded
// ("Résumé" → "resume"). Plain ASCII takes a fast path with the same result.
std::string normalized(std::string_view text);

// The words a record is found by: its app name, title, document path and page address, then
// its own terms, cut at every character that is neither a letter nor a number, normalized;
// empty pieces dropped. The resource id and bundle identifier are not searchable.
std::unordered_set<std::string> searchableWords(const MivoraEvidenceEvent& event);

}  // namespace mivora::evidence_words
