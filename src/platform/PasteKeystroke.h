#pragma once

#include <memory>

#include "platform/ProcessWide.h"

namespace mivora {

class PasteKeystroke;
template <>
std::shared_ptr<PasteKeystroke> platformDefault<PasteKeystroke>();

// Pastes into whichever window holds the keyboard focus, by typing the paste shortcut.
class PasteKeystroke {
 public:
  virtual ~PasteKeystroke() = default;

  // Main thread. Types Ctrl+V now; a caller that must let its own window go first waits
  // before calling. False when no keyboard can be driven (no X11 display, no XTest).
  virtual bool send() = 0;

  // The process-wide service: the X11 one unless a test replaced it.
  static std::shared_ptr<PasteKeystroke> shared() { return ProcessWide<PasteKeystroke>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the X11 one).
  static void setShared(std::shared_ptr<PasteKeystroke> service) {
    ProcessWide<PasteKeystroke>::setShared(std::move(service));
  }
};

}  // namespace mivora
