#pragma once

#include "core/localai/VizaIntentReranker.h"

namespace mivora {

// What the local model is warmed up with when the launcher opens: the applications, then the
// most recently modified files of the file index. Blocking; off the main thread.
VizaIntentReranker::WarmUpSources liveWarmUpSources();

// The warm-up of the shared reranker with the live sources and the launcher's number of
// recent files. Blocking; off the main thread.
void warmUpLocalModel();

}  // namespace mivora
