#pragma once

#include <QProcess>

#include <chrono>

#include "ProcessorTicks.h"

namespace mivora::uitest {

// Waits until `tool` (started) has ended, for as long as it or a program it started gains
// processor time: a tool that writes pictures of millions of pixels takes a few seconds on a
// quiet machine and minutes of the clock beside a full parallel run, and is waited for. One that
// gained none for `patience` is given up on (false), as is one that did not end well.
inline bool toolEnds(QProcess& tool,
                     std::chrono::milliseconds patience = std::chrono::seconds(60)) {
  long long before = testenv::processorTicksOfTree(tool.processId());
  while (!tool.waitForFinished(static_cast<int>(patience.count()))) {
    if (tool.state() == QProcess::NotRunning) return false;
    const long long now = testenv::processorTicksOfTree(tool.processId());
    if (now <= before) return false;
    before = now;
  }
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

}  // namespace mivora::uitest
