#include "platform/AccessibilityTree.h"

namespace mivora {
namespace {

class NoAccessibilityTree final : public AccessibilityTree {
 public:
  std::shared_ptr<AccessibilityElement> applicationElement(const RunningApplication&) override {
    return nullptr;
  }
  std::shared_ptr<AccessibilityElement> windowElement(const DesktopWindow&) override {
    return nullptr;
  }
};

}  // namespace

std::shared_ptr<AccessibilityTree> AccessibilityTree::none() {
  return std::make_shared<NoAccessibilityTree>();
}

}  // namespace mivora
