#pragma once

#include "platform/Pasteboard.h"

namespace mivora {

// The desktop's clipboard through Qt, which keeps serving the data to other applications
// while the program runs. Needs a QGuiApplication; main thread only.
class QtPasteboard final : public Pasteboard {
 public:
  void write(const Contents& contents) override;
  Contents read() const override;
};

}  // namespace mivora
