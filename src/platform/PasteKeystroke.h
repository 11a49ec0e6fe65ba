#pragma once

#include <memory>

namespace mivora {

// Pastes into whichever window holds the keyboard focus, by typing the paste shortcut.
class PasteKeystroke {
 public:
  virtual ~PasteKeystroke() = default;

  // Main thread. Types Ctrl+V now; a caller that must let its own window go first waits
  // before calling. False when no keyboard can be driven (no X11 display, no XTest).
  virtual bool send() = 0;

  // The process-wide service: the X11 one unless a test replaced it.
  static std::shared_ptr<PasteKeystroke> shared();
  // Tests only: replaces the shared service (nullptr restores the X11 one).
  static void setShared(std::shared_ptr<PasteKeystroke> service);
};

}  // namespace mivora
