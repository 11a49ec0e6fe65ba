#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/model/MivoraActivity.h"

namespace mivora {

// The JSON form of an activity, which is also the record format of the legacy activity ring:
// an object keyed by the field names. `date` is a number of seconds since 2001-01-01 00:00:00
// UTC; `kind` and `resourceType` are their case names.
namespace MivoraActivityCoding {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
inline constexpr double kReferenceDateOffset = 978'307'200;

// Always `date`, `app`, `runningApps` and `ocrTerms`; each optional field only when present.
std::string encoded(const MivoraActivity& activity);

// The same object with `date` given as the caller shows it (a readable date in a report).
nlohmann::json encodedWithDate(const MivoraActivity& activity, nlohmann::json date);

// The activity, or nothing when the text is not such an object: `date`, `app` and
// `runningApps` are required, a missing `ocrTerms` is an empty list, the rest may be missing,
// and a value of the wrong type (an unknown kind, a number for a title) spoils the record.
std::optional<MivoraActivity> decoded(std::string_view json);

}  // namespace MivoraActivityCoding
}  // namespace mivora
