#include "platform/TextRecognition.h"

#include <mutex>

#include "platform/linux/TesseractTextRecognition.h"

namespace mivora {
namespace {

std::mutex serviceMutex;
std::shared_ptr<TextRecognition>& installedService() {  // guarded by serviceMutex
  static std::shared_ptr<TextRecognition> service = std::make_shared<TesseractTextRecognition>();
  return service;
}

}  // namespace

std::shared_ptr<TextRecognition> TextRecognition::shared() {
  std::lock_guard lock(serviceMutex);
  return installedService();
}

void TextRecognition::setShared(std::shared_ptr<TextRecognition> service) {
  std::lock_guard lock(serviceMutex);
  installedService() = service ? std::move(service) : std::make_shared<TesseractTextRecognition>();
}

}  // namespace mivora
