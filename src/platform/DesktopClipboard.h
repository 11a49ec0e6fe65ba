#pragma once

#include <memory>

#include "platform/PasteboardReader.h"
#include "platform/ProcessWide.h"

namespace mivora {

class DesktopClipboard;
// Null where the desktop offers no such reading (no X display).
template <>
std::shared_ptr<DesktopClipboard> platformDefault<DesktopClipboard>();

// Another application's copy read straight from that application, on any thread, without the
// toolkit: the toolkit's clipboard may only be read on the main thread, and holds it while a
// large copy comes in piece by piece.
class DesktopClipboard {
 public:
  virtual ~DesktopClipboard() = default;

  // Any thread. A reader of the clipboard as it is when the reader reads it.
  virtual std::shared_ptr<PasteboardReader> reader() = 0;
};

}  // namespace mivora
