#pragma once

#include <atomic>

#include "platform/PasteKeystroke.h"

namespace mivora {

// Counts the paste keystrokes it was asked to type.
class FakePasteKeystroke final : public PasteKeystroke {
 public:
  bool send() override {
    ++sent_;
    return true;
  }
  int sent() const { return sent_; }

 private:
  std::atomic<int> sent_{0};
};

}  // namespace mivora
