#pragma once

#include <atomic>
#include <map>
#include <string>
#include <utility>

#include "platform/FileTypeDescriptions.h"

namespace mivora {

// Descriptions from a fixed table keyed by extension; counts the questions it answers.
class FakeFileTypeDescriptions final : public FileTypeDescriptions {
 public:
  explicit FakeFileTypeDescriptions(std::map<std::string, std::string, std::less<>> table = {})
      : table_(std::move(table)) {}

  std::optional<std::string> description(std::string_view extension) const override {
    ++requests_;
    const auto found = table_.find(extension);
    if (found == table_.end()) return std::nullopt;
    return found->second;
  }

  int requests() const { return requests_; }

 private:
  const std::map<std::string, std::string, std::less<>> table_;
  mutable std::atomic<int> requests_ = 0;
};

}  // namespace mivora
