// The content extractors of the indexer: plain text, PDF, rich text and text in images. Each
// gives lower-cased text, bounded in bytes read and characters kept, or nothing.
#include "core/runtime/Text.h"
#include "core/store/FileIndexer.h"
#include "platform/DocumentText.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

struct Utf8Scan {
  std::size_t validBytes;  // up to the first invalid or unfinished sequence
  bool unfinishedAtEnd;    // what follows is the valid start of a sequence the end cut short
};

// Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
Utf8Scan scanUtf8(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  while (at < size) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the byte after the lead
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return {at, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (at + k == size) return {at, true};
      const auto next = static_cast<unsigned char>(bytes[at + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return {at, false};
    }
    at += length;
  }
  return {size, false};
}

std::optional<std::string> lowercasedPrefix(std::string_view text, std::size_t characterCap) {
  if (text.empty()) return std::nullopt;
  return text::graphemePrefix(text::lowercased(text), characterCap);
}

}  // namespace

std::optional<std::string> FileIndexer::utf8Text(std::string bytes, bool cut) {
  const Utf8Scan scan = scanUtf8(bytes);
  if (scan.validBytes < bytes.size()) {
    if (!cut || !scan.unfinishedAtEnd) return std::nullopt;
    bytes.resize(scan.validBytes);
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<std::string> FileIndexer::readText(const std::filesystem::path& file) {
  // One byte past the limit tells a file that was cut from one that ends there.
  return textOf(UserStorage::shared()->read(file.string(), kTextReadBytes + 1).value);
}

std::optional<std::string> FileIndexer::textOf(std::optional<std::string> bytes) {
  if (!bytes) return std::nullopt;
  const bool cut = bytes->size() > kTextReadBytes;
  if (cut) bytes->resize(kTextReadBytes);
  const std::optional<std::string> text = utf8Text(std::move(*bytes), cut);
  if (!text) return std::nullopt;
  return text::lowercased(*text);
}

FileIndexer::DocumentExtraction FileIndexer::extractPDFText(DocumentText& documents,
                                                             const std::filesystem::path& file,
                                                             std::size_t characterCap,
                                                             int maxPages) {
  const std::unique_ptr<DocumentText::Pdf> pdf = documents.openPdf(file);
  if (!pdf) return {};
  const int pages = std::min(maxPages, pdf->pageCount());
  std::string text;
  std::size_t characters = 0;
  for (int page = 0; page < pages; ++page) {
    if (const std::optional<std::string> pageText = pdf->pageText(page);
        pageText && !pageText->empty()) {
      text += *pageText;
      text += ' ';
      characters += text::graphemeCount(*pageText) + 1;
    }
    if (characters >= characterCap) break;
  }
  // Pages read before the reader failed, or stopped for a cause not the document's own, are not
  // kept: the document is left for later, whole.
  if (pdf->failed()) return {.readerFailed = true};
  if (pdf->unread()) return {.unread = true, .waitingOnStorage = pdf->waitingOnStorage()};
  return {.text = lowercasedPrefix(text, characterCap)};
}

FileIndexer::DocumentExtraction FileIndexer::extractRichText(DocumentText& documents,
                                                              const std::filesystem::path& file,
                                                              std::size_t characterCap) {
  const DocumentText::RichText read = documents.richText(file);
  if (read.failed) return {.readerFailed = true};
  if (read.unread) return {.unread = true, .waitingOnStorage = read.waitingOnStorage};
  if (!read.text) return {};
  return {.text = lowercasedPrefix(*read.text, characterCap)};
}

std::optional<std::string> FileIndexer::extractImageText(const std::filesystem::path& file,
                                                         std::size_t characterCap,
                                                         ImageTextReader& images) {
  const std::optional<std::vector<std::string>> lines = images.lines(file);
  if (!lines) return std::nullopt;
  std::string text;
  for (const std::string& line : *lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  return lowercasedPrefix(text, characterCap);
}

std::optional<std::vector<std::string>> FileIndexer::ImageTextReader::lines(
    const std::filesystem::path& image) {
  if (!started_) {
    started_ = true;
    engine_ = recognition_->start();
  }
  if (!engine_) return std::nullopt;
  return engine_->recognize(image);
}

}  // namespace mivora
