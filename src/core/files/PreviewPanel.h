#pragma once

#include <cstddef>
#include <optional>

#include "core/model/Url.h"

namespace mivora {

// The large preview window that shows one file at its full size over the launcher. The
// window is created on the first `open` only; asking whether it is visible never creates it.
// Main thread only.
class PreviewPanel {
 public:
  // Tells the panel what to show; the panel asks again after `reloadData`.
  class DataSource {
   public:
    virtual ~DataSource() = default;
    virtual std::size_t numberOfPreviewItems() const = 0;
    // The item at `index`; nothing when there is none.
    virtual std::optional<Url> previewItem(std::size_t index) const = 0;
  };

  virtual ~PreviewPanel() = default;

  // Whether the panel exists and is on screen.
  virtual bool isVisible() const = 0;
  // Creates the panel when needed, takes its items from `source` (which must outlive the
  // panel's use of it) and brings it to the front with the keyboard focus.
  virtual void open(const DataSource& source) = 0;
  // Asks the data source again and shows what it now answers.
  virtual void reloadData() = 0;
  // Takes the panel off the screen.
  virtual void close() = 0;
};

}  // namespace mivora
