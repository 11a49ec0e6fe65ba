#pragma once

#include <memory>
#include <optional>
#include <string>

namespace mivora {

// Asks activity capture for an extra sample tied to a copy the clipboard history just kept.
class ClipboardSampleRequester {
 public:
  virtual ~ClipboardSampleRequester() = default;

  // Main thread. `clipboardId` is the copy's candidate id ("clip::" and the entry's id);
  // `expectedAppName` the application that was in front when the copy was seen.
  virtual void sample(const std::string& clipboardId,
                      const std::optional<std::string>& expectedAppName) = 0;

  // One that asks nothing: what the clipboard history uses while there is no activity capture.
  static std::shared_ptr<ClipboardSampleRequester> standIn();
};

}  // namespace mivora
