#pragma once

#include <string>

#include "core/runtime/Date.h"

// The dates contextual search shows, through ICU in the process's default locale and time
// zone. Any thread.
namespace mivora::ContextDateText {

// The fixed 12-hour pattern "h:mm a" (a plain space before the locale's AM/PM): "3:05 PM".
std::string clockTime(Date date);
// The locale's short time style, no date.
std::string shortTime(Date date);
// The locale's medium date followed by its short time.
std::string mediumDateShortTime(Date date);

}  // namespace mivora::ContextDateText
