#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/RgbaImage.h"
#include "platform/ProcessWide.h"

namespace mivora {

class TextRecognition;
template <>
std::shared_ptr<TextRecognition> platformDefault<TextRecognition>();

// Text recognition in images, for indexing pictures and screenshots by the words they show.
class TextRecognition {
 public:
  // One engine with its language model loaded; starting one is costly, so a caller keeps it
  // for a batch of images. One thread at a time.
  class Engine {
   public:
    virtual ~Engine() = default;
    // The recognised text lines of the image file, in reading order. Nothing when the file
    // cannot be read (symbolic links and other non-regular files are not), is larger than
    // the caps or cannot be decoded, or recognition fails.
    virtual std::optional<std::vector<std::string>> recognize(
        const std::filesystem::path& image) = 0;
    // The recognised text lines of a picture in memory (a screenshot), in reading order.
    // Nothing for an empty image, one over 50 million pixels, or when recognition fails.
    virtual std::optional<std::vector<std::string>> recognize(const RgbaImage& image) = 0;
  };

  virtual ~TextRecognition() = default;

  // Any thread. A new engine; nothing when none can start (no language data installed).
  virtual std::unique_ptr<Engine> start() = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<TextRecognition> shared() { return ProcessWide<TextRecognition>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<TextRecognition> service) {
    ProcessWide<TextRecognition>::setShared(std::move(service));
  }
};

}  // namespace mivora
