#pragma once

#include <cstddef>
#include <string>

// The count line under the launcher's result list. Pure.
namespace mivora::StatusText {

// Counts above this read as "30+ results": the list never paints more rows.
inline constexpr std::size_t kMaxCountShown = 30;

// "No results", "1 result", "N results" up to 30, then "30+ results".
std::string results(std::size_t count);

}  // namespace mivora::StatusText
