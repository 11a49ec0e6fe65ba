#include "platform/linux/SharedTexts.h"

namespace mivora {

SharedTexts& SharedTexts::shared() {
  static auto* texts = new SharedTexts();  // outlives every event that holds a text
  return *texts;
}

SharedValue<std::optional<std::string>> SharedTexts::text(std::string text) {
  std::shared_ptr<const Text> kept;
  {
    std::lock_guard lock(mutex_);
    const auto found = held_.find(text);
    if (found != held_.end()) kept = found->second.text.lock();
    if (!kept) {
      // One leaving meanwhile: its key views its own text, which it is about to free.
      if (found != held_.end()) held_.erase(found);
      const Text* made = new Text(std::move(text));
      kept = std::shared_ptr<const Text>(made, [this](const Text* leaving) { leave(leaving); });
      held_.emplace(std::string_view(**made), Held{.text = kept, .address = made});
    }
  }
  return SharedValue<Text>::sharing(std::move(kept));
}

// A text made again while this one was leaving stays.
void SharedTexts::leave(const Text* text) {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = held_.find(std::string_view(**text));
        found != held_.end() && found->second.address == text) {
      held_.erase(found);
    }
  }
  delete text;
}

}  // namespace mivora
