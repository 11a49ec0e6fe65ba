#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MailParts.h"

namespace mivora {

// The named parts of messages held in memory, keyed by the messages' bytes. Counts the
// messages whose parts were asked for.
class FakeMailParts final : public MailParts {
 public:
  struct Part {
    std::string fileName;
    std::string content;
  };

  void add(const std::string& message, std::vector<Part> parts) {
    std::lock_guard lock(mutex_);
    messages_[message] = std::move(parts);
  }

  std::vector<MailAttachmentPart> attachments(std::string_view message) override {
    std::lock_guard lock(mutex_);
    ++listings_;
    std::vector<MailAttachmentPart> found;
    const auto entry = messages_.find(std::string(message));
    if (entry == messages_.end()) return found;
    for (std::size_t i = 0; i < entry->second.size(); ++i) {
      found.push_back({entry->second[i].fileName, static_cast<int>(i)});
    }
    return found;
  }

  std::optional<std::string> partContent(std::string_view message, int part) override {
    std::lock_guard lock(mutex_);
    const auto entry = messages_.find(std::string(message));
    if (entry == messages_.end() || part < 0 ||
        static_cast<std::size_t>(part) >= entry->second.size()) {
      return std::nullopt;
    }
    return entry->second[static_cast<std::size_t>(part)].content;
  }

  int listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Part>, std::less<>> messages_;
  int listings_ = 0;
};

}  // namespace mivora
