#pragma once

#include "core/capture/ActivityObserver.h"
#include "core/sources/ClipboardSampleRequester.h"

namespace mivora {

// Asks the activity recorder for the extra sample of a copy.
class ActivitySampleRequester final : public ClipboardSampleRequester {
 public:
  explicit ActivitySampleRequester(ActivityObserver& observer) : observer_(observer) {}

  void sample(const std::string& clipboardId,
              const std::optional<std::string>& expectedAppName) override {
    observer_.sample(clipboardId, expectedAppName);
  }

 private:
  ActivityObserver& observer_;
};

}  // namespace mivora
