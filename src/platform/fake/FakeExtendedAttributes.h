#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "platform/ExtendedAttributes.h"

namespace mivora {

// Attributes set by the test, per file path and attribute name.
class FakeExtendedAttributes final : public ExtendedAttributes {
 public:
  std::optional<std::string> value(const std::filesystem::path& file,
                                   std::string_view name) const override {
    std::lock_guard lock(mutex_);
    const auto found = values_.find({file.string(), std::string(name)});
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

  void set(const std::filesystem::path& file, std::string_view name, std::string value) {
    std::lock_guard lock(mutex_);
    values_[{file.string(), std::string(name)}] = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> values_;  // guarded by mutex_
};

}  // namespace mivora
