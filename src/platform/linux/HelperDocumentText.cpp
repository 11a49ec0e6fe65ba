#include "platform/linux/HelperDocumentText.h"

#include <climits>
#include <utility>

#include "platform/UserStorage.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperFileStart.h"
#include "platform/linux/documents/DocumentReaderWire.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using documentwire::FrameReader;
using documentwire::FrameWriter;
using documentwire::Message;
using Outcome = DocumentReaders::Outcome;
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

std::string pageRequest(int index) {
  return FrameWriter(Message::pageText).number(static_cast<std::uint32_t>(index)).finish();
}

// A document whose helper was ended or stopped from outside is read once more, at once, by a
// new helper; should that one be stopped too, the document is left unread for a later read.
bool readAgainNow(DocumentReaders::Reading& reading, bool& readAgain) {
  if (reading.outcome() != Outcome::interrupted || std::exchange(readAgain, true)) return false;
  reading.readAgain();  // the failure log tells of it only should the new reading leave it too
  return true;
}

// A PDF asked to open on a helper: the reading (nothing when the file is not one to read) and,
// when it opened, its page count.
struct OpenedPdf {
  std::optional<DocumentReaders::Reading> reading;
  std::optional<int> pages;
};

OpenedPdf openOn(DocumentReaders& readers, const fs::path& path) {
  OpenedPdf opened{.reading = readers.read(path, Purpose::text)};
  if (!opened.reading) return opened;
  const std::optional<std::string> answer = opened.reading->ask(
      FrameWriter(Message::openPdf)
          .number(opened.reading->processorSeconds())
          .text(path.string())
          .finish());
  if (!answer) return opened;
  FrameReader reader(*answer);
  const bool isOpen = reader.flag();
  const std::uint32_t pages = reader.number();
  if (reader.complete() && isOpen && pages <= static_cast<std::uint32_t>(INT_MAX)) {
    opened.pages = static_cast<int>(pages);
  }
  return opened;
}

// A PDF the helper holds open, read page by page.
class HelperPdf final : public DocumentText::Pdf {
 public:
  HelperPdf(DocumentReaders& readers, fs::path path, DocumentReaders::Reading reading, int pages,
            bool readAgain)
      : readers_(readers),
        path_(std::move(path)),
        reading_(std::move(reading)),
        pages_(pages),
        readAgain_(readAgain) {}

  int pageCount() const override { return pages_; }
  bool failed() const override { return reading_.failed(); }
  bool unread() const override { return reading_.unread(); }
  bool waitingOnStorage() const override { return reading_.waitingOnStorage(); }

  std::optional<std::string> pageText(int index) const override {
    if (index < 0 || index >= pages_) return std::nullopt;
    std::optional<std::string> answer = reading_.ask(pageRequest(index));
    if (!answer && readAgainNow(reading_, readAgain_)) {
      // The new helper opens the document again and goes on from this page.
      OpenedPdf again = openOn(readers_, path_);
      if (again.reading && (!again.pages || *again.pages == pages_)) {
        reading_ = std::move(*again.reading);
        if (again.pages) answer = reading_.ask(pageRequest(index));
      }
    }
    return answer ? answeredText(*answer) : std::nullopt;
  }

 private:
  DocumentReaders& readers_;
  const fs::path path_;
  mutable DocumentReaders::Reading reading_;
  const int pages_;
  mutable bool readAgain_;
};

// A PDF the reader failed on, or left unread, as it opened: no pages.
class UnreadPdf final : public DocumentText::Pdf {
 public:
  explicit UnreadPdf(const DocumentReaders::Reading& reading)
      : failed_(reading.failed()),
        unread_(reading.unread()),
        waitingOnStorage_(reading.waitingOnStorage()) {}
  int pageCount() const override { return 0; }
  std::optional<std::string> pageText(int) const override { return std::nullopt; }
  bool failed() const override { return failed_; }
  bool unread() const override { return unread_; }
  bool waitingOnStorage() const override { return waitingOnStorage_; }

 private:
  const bool failed_;
  const bool unread_;
  const bool waitingOnStorage_;
};

}  // namespace

std::unique_ptr<DocumentText::Pdf> HelperDocumentText::openPdf(const fs::path& path) {
  bool readAgain = false;
  OpenedPdf opened = openOn(readers_, path);
  while (opened.reading && readAgainNow(*opened.reading, readAgain)) opened = openOn(readers_, path);
  if (!opened.reading) return nullptr;
  if (opened.pages) {
    return std::make_unique<HelperPdf>(readers_, path, std::move(*opened.reading), *opened.pages,
                                       readAgain);
  }
  if (opened.reading->failed() || opened.reading->unread()) {
    return std::make_unique<UnreadPdf>(*opened.reading);
  }
  return nullptr;
}

std::optional<std::string> HelperDocumentText::fileStart(const fs::path& path,
                                                        std::size_t maxBytes) {
  FileStart start = readFileStartAside(readers_, path, maxBytes);
  switch (start.outcome) {
    case FileStart::Outcome::read: return std::move(start.bytes);
    case FileStart::Outcome::noReader:
      return UserStorage::shared()->read(path.string(), maxBytes).value;
    default: return std::nullopt;
  }
}

DocumentText::RichText HelperDocumentText::richText(const fs::path& path) {
  bool readAgain = false;
  for (;;) {
    std::optional<DocumentReaders::Reading> reading = readers_.read(path, Purpose::text);
    if (!reading) return {};
    const std::optional<std::string> answer = reading->ask(FrameWriter(Message::richText)
                                                               .number(reading->processorSeconds())
                                                               .text(path.string())
                                                               .finish());
    if (answer) return {.text = answeredText(*answer)};
    if (readAgainNow(*reading, readAgain)) continue;
    return {.failed = reading->failed(),
            .unread = reading->unread(),
            .waitingOnStorage = reading->waitingOnStorage()};
  }
}

}  // namespace mivora
