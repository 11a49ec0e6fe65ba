#pragma once

namespace mivora::threadpriority {

// Puts the calling thread behind interactive work for the rest of its life: the batch
// scheduling class and a nice value raised by `kBackgroundNiceIncrement`. A thread that cannot
// be lowered keeps its priority; nothing is reported, since the work is the same either way.
void lowerCurrentThread();

inline constexpr int kBackgroundNiceIncrement = 10;

}  // namespace mivora::threadpriority
