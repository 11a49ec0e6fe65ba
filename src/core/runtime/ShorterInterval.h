#pragma once

#include <chrono>

namespace mivora {

// The interval a test of the running program asks for through an environment variable's value
// (null when it is not set): a whole number of milliseconds from 1 to `standard`; any other
// value leaves `standard`. Such a variable can only shorten a wait; it is no setting of the
// user's.
std::chrono::milliseconds shorterIntervalFrom(const char* variable,
                                              std::chrono::milliseconds standard);

}  // namespace mivora
