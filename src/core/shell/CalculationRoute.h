#pragma once

#include "core/understanding/MivoraPlan.h"

namespace mivora::CalculationRoute {

// The plan of a request the calculator answers in full ("what's 12 times 9", "15% of 80")
// sent to the system route, whose calculation row is the answer: files whose text merely
// holds the same digits are no answer to a sum. Any other plan comes back as it was.
MivoraPlan applied(MivoraPlan plan);

}  // namespace mivora::CalculationRoute
