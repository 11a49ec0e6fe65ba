#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/runtime/SharedValue.h"

namespace mivora {

// Texts that many calendar events repeat (a meeting room, a standing agenda, in thousands of
// one-event files of a sync folder), held once for all the events that carry them, for as long
// as one does: the last event to let go of a text takes it out of the pool. Any thread.
class SharedTexts {
 public:
  static SharedTexts& shared();

  SharedValue<std::optional<std::string>> text(std::string text);

 private:
  using Text = std::optional<std::string>;
  struct Held {
    std::weak_ptr<const Text> text;
    const Text* address = nullptr;  // which one a leaving text may take out
  };

  void leave(const Text* text);

  std::mutex mutex_;
  // Keyed by a view of the held text itself, which the text's leaving takes out first.
  std::unordered_map<std::string_view, Held> held_;  // guarded by mutex_
};

}  // namespace mivora
