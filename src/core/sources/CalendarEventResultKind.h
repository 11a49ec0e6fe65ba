#pragma once

#include "core/model/ResultKind.h"

namespace mivora {

// A calendar event: "Calendar", Show in Calendar, the event's time and place as preview.
ResultKind calendarEventResultKind();

}  // namespace mivora
