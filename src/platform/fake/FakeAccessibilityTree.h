#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AccessibilityTree.h"

namespace mivora {

// An element with the attributes a test gives it, logging what is done to it and counting
// how often its role was read (a walk reads it once per element it looks at).
class FakeAccessibilityElement final : public AccessibilityElement {
 public:
  using Attributes = std::map<Attribute, std::string>;

  explicit FakeAccessibilityElement(Attributes attributes) : attributes_(std::move(attributes)) {}

  std::optional<std::string> attribute(Attribute attribute) const override {
    if (attribute == Attribute::role) ++roleReads;
    const auto found = attributes_.find(attribute);
    if (found == attributes_.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::shared_ptr<AccessibilityElement>> children() const override {
    return {children_.begin(), children_.end()};
  }
  bool press() override {
    log.push_back("press");
    return pressWorks;
  }
  bool raise() override {
    log.push_back("raise");
    return raiseWorks;
  }
  void setValue(int value) override { log.push_back("value " + std::to_string(value)); }
  void setFocused(bool focused) override { log.push_back(focused ? "focus" : "unfocus"); }

  // Adds a child and returns it.
  std::shared_ptr<FakeAccessibilityElement> add(Attributes attributes) {
    children_.push_back(std::make_shared<FakeAccessibilityElement>(std::move(attributes)));
    return children_.back();
  }

  bool pressWorks = true;
  bool raiseWorks = true;
  std::vector<std::string> log;
  mutable std::atomic<int> roleReads = 0;

 private:
  Attributes attributes_;
  std::vector<std::shared_ptr<FakeAccessibilityElement>> children_;
};

// A tab as the window source describes one: a tab button with a title.
inline FakeAccessibilityElement::Attributes tabButton(const std::string& title) {
  using A = AccessibilityElement::Attribute;
  return {{A::role, "AXRadioButton"}, {A::subrole, "AXTabButton"}, {A::title, title}};
}

// One tree per application id and one window element per window id; counts the windows
// asked for.
class FakeAccessibilityTree final : public AccessibilityTree {
 public:
  std::shared_ptr<AccessibilityElement> applicationElement(
      const RunningApplication& application) override {
    const auto found = roots.find(application.id);
    return found == roots.end() ? nullptr : found->second;
  }
  std::shared_ptr<AccessibilityElement> windowElement(const DesktopWindow& window) override {
    ++windowRequests;
    const auto found = windows.find(window.id);
    return found == windows.end() ? nullptr : found->second;
  }

  std::map<std::string, std::shared_ptr<FakeAccessibilityElement>> roots;
  std::map<std::uint32_t, std::shared_ptr<FakeAccessibilityElement>> windows;
  std::atomic<int> windowRequests = 0;
};

}  // namespace mivora
