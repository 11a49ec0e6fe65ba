#include "platform/linux/HelperDocumentText.h"

#include <climits>
#include <utility>

#include "platform/linux/DocumentReaders.h"
#include "platform/linux/documents/DocumentReaderWire.h"

namespace mivora {
namespace {

using documentwire::FrameReader;
using documentwire::FrameWriter;
using documentwire::Message;
using Purpose = DocumentReaders::Purpose;

// The text an answer carries when its flag says it has one; nothing for an answer that does
// not read as one (the helper was checked to have answered).
std::optional<std::string> answeredText(const std::string& answer) {
  FrameReader reader(answer);
  const bool has = reader.flag();
  const std::string_view text = reader.text();
  if (!reader.complete() || !has) return std::nullopt;
  return std::string(text);
}

// A PDF the helper holds open, read page by page.
class HelperPdf final : public DocumentText::Pdf {
 public:
  HelperPdf(DocumentReaders::Reading reading, int pages)
      : reading_(std::move(reading)), pages_(pages) {}

  int pageCount() const override { return pages_; }
  bool failed() const override { return reading_.failed(); }

  std::optional<std::string> pageText(int index) const override {
    if (index < 0 || index >= pages_) return std::nullopt;
    const std::optional<std::string> answer = reading_.ask(
        FrameWriter(Message::pageText).number(static_cast<std::uint32_t>(index)).finish());
    return answer ? answeredText(*answer) : std::nullopt;
  }

 private:
  mutable DocumentReaders::Reading reading_;
  const int pages_;
};

// A PDF the reader failed on as it opened: no pages.
class FailedPdf final : public DocumentText::Pdf {
 public:
  int pageCount() const override { return 0; }
  std::optional<std::string> pageText(int) const override { return std::nullopt; }
  bool failed() const override { return true; }
};

}  // namespace

std::unique_ptr<DocumentText::Pdf> HelperDocumentText::openPdf(const std::filesystem::path& path) {
  std::optional<DocumentReaders::Reading> reading = readers_.read(path, Purpose::text);
  if (!reading) return nullptr;
  const std::optional<std::string> answer = reading->ask(FrameWriter(Message::openPdf)
                                                             .number(reading->processorSeconds())
                                                             .text(path.string())
                                                             .finish());
  if (!answer) {
    if (reading->failed()) return std::make_unique<FailedPdf>();
    return nullptr;
  }
  FrameReader reader(*answer);
  const bool opened = reader.flag();
  const std::uint32_t pages = reader.number();
  if (!reader.complete() || !opened || pages > static_cast<std::uint32_t>(INT_MAX)) return nullptr;
  return std::make_unique<HelperPdf>(std::move(*reading), static_cast<int>(pages));
}

DocumentText::RichText HelperDocumentText::richText(const std::filesystem::path& path) {
  std::optional<DocumentReaders::Reading> reading = readers_.read(path, Purpose::text);
  if (!reading) return {};
  const std::optional<std::string> answer = reading->ask(FrameWriter(Message::richText)
                                                             .number(reading->processorSeconds())
                                                             .text(path.string())
                                                             .finish());
  if (!answer) return {.failed = reading->failed()};
  return {.text = answeredText(*answer)};
}

}  // namespace mivora
