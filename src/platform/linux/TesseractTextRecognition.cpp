#include "platform/linux/TesseractTextRecognition.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdlib>
#include <mutex>

#include "platform/SafeFileReader.h"
#include "platform/linux/heif/HeifImage.h"

namespace mivora {
namespace {

constexpr const char* kLanguage = "eng";

// Tesseract's OpenMP threads would compete with the rest of the program for every core, and a
// crawl recognises one image after another anyway, so recognition runs on the caller's thread.
// The OpenMP runtime reads OMP_THREAD_LIMIT once, when it is loaded with tesseract before main
// runs: setting it here only reaches a runtime loaded later. What takes effect in this process
// is making every parallel region inactive (the only OpenMP user in the program is tesseract).
// That setting belongs to the calling thread's data environment, so every recognising thread
// makes it before it recognises: made once on another thread, a pool thread's recognition ran
// with OpenMP's spinning workers and cost most of a core.
// Leptonica's and tesseract's diagnostics are of no use to a background crawl either.
using SetMaxActiveLevels = void (*)(int);

SetMaxActiveLevels setMaxActiveLevels() {
  static const auto function =
      reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  return function;
}

void prepareEngines() {
  static std::once_flag once;
  std::call_once(once, [] {
    setenv("OMP_THREAD_LIMIT", "1", /*overwrite=*/1);
    setMsgSeverity(L_SEVERITY_NONE);
  });
}

void recogniseOnThisThreadAlone() {
  if (const SetMaxActiveLevels function = setMaxActiveLevels()) function(0);
}

struct PixDestroyer {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};

std::string trimmed(const char* line) {
  std::string_view text(line);
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

class TesseractEngine final : public TextRecognition::Engine {
 public:
  bool begin() {
    if (api_.Init(nullptr, kLanguage, tesseract::OEM_LSTM_ONLY) != 0) return false;
    api_.SetVariable("debug_file", "/dev/null");
    return true;
  }
  ~TesseractEngine() override { api_.End(); }

  std::optional<std::vector<std::string>> recognize(const std::filesystem::path& image) override {
    const std::optional<std::string> bytes =
        readWholeRegularFile(image, TesseractTextRecognition::kMaxImageBytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    // Both decoded forms must live until recognition has finished.
    std::unique_ptr<HeifImage> heif;
    std::unique_ptr<Pix, PixDestroyer> pix;
    if (HeifImage::isHeif(*bytes)) {
      heif = HeifImage::decode(*bytes, TesseractTextRecognition::kMaxImagePixels);
      if (!heif) return std::nullopt;
      api_.SetImage(heif->pixels(), heif->width(), heif->height(), HeifImage::kBytesPerPixel,
                    heif->bytesPerLine());
    } else {
      pix = decoded(*bytes);
      if (!pix) return std::nullopt;
      api_.SetImage(pix.get());
    }
    std::optional<std::vector<std::string>> lines = recognizedLines();
    api_.Clear();
    return lines;
  }

  std::optional<std::vector<std::string>> recognize(const RgbaImage& image) override {
    if (image.isEmpty() || static_cast<std::size_t>(image.width) *
                                   static_cast<std::size_t>(image.height) >
                               TesseractTextRecognition::kMaxImagePixels)
      return std::nullopt;
    api_.SetImage(image.pixels.data(), image.width, image.height,
                  static_cast<int>(RgbaImage::kBytesPerPixel), static_cast<int>(image.bytesPerRow()));
    std::optional<std::vector<std::string>> lines = recognizedLines();
    api_.Clear();
    return lines;
  }

 private:
  static std::unique_ptr<Pix, PixDestroyer> decoded(const std::string& bytes) {
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
    l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samples = 0, colormap = 0;
    if (pixReadHeaderMem(data, bytes.size(), &format, &width, &height, &bitsPerSample, &samples,
                         &colormap) != 0 ||
        width <= 0 || height <= 0 ||
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) >
            TesseractTextRecognition::kMaxImagePixels)
      return nullptr;
    return std::unique_ptr<Pix, PixDestroyer>(pixReadMem(data, bytes.size()));
  }

  std::optional<std::vector<std::string>> recognizedLines() {
    recogniseOnThisThreadAlone();
    if (api_.Recognize(nullptr) != 0) return std::nullopt;
    std::vector<std::string> lines;
    const std::unique_ptr<tesseract::ResultIterator> line(api_.GetIterator());
    if (!line) return lines;
    do {
      const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!text) continue;
      std::string cleaned = trimmed(text.get());
      if (!cleaned.empty()) lines.push_back(std::move(cleaned));
    } while (line->Next(tesseract::RIL_TEXTLINE));
    return lines;
  }

  tesseract::TessBaseAPI api_;
};

}  // namespace

std::unique_ptr<TextRecognition::Engine> TesseractTextRecognition::start() {
  prepareEngines();
  auto engine = std::make_unique<TesseractEngine>();
  if (!engine->begin()) return nullptr;
  return engine;
}

}  // namespace mivora
