#include "platform/linux/documents/LinuxDocumentText.h"

#include <string_view>

#include "platform/SafeFileReader.h"
#include "platform/linux/documents/DocxText.h"
#include "platform/linux/documents/PopplerPdf.h"
#include "platform/linux/documents/RtfText.h"

namespace mivora {
namespace {

constexpr std::string_view kRtfSignature = "{\\rtf";
constexpr std::string_view kZipSignature = "PK\x03\x04";

}  // namespace

std::unique_ptr<DocumentText::Pdf> LinuxDocumentText::openPdf(const std::filesystem::path& path) {
  std::optional<std::string> bytes = readWholeRegularFile(path, kMaxPdfBytes);
  if (!bytes) return nullptr;
  return PopplerPdf::open(std::move(*bytes));
}

DocumentText::RichText LinuxDocumentText::richText(const std::filesystem::path& path) {
  return {.text = plainText(path)};
}

std::optional<std::string> LinuxDocumentText::plainText(const std::filesystem::path& path) {
  // The first bytes decide the reader, and with it how much of the file is read.
  const std::optional<std::string> start = readRegularFile(path, kRtfSignature.size());
  if (!start) return std::nullopt;
  if (start->starts_with(kRtfSignature)) {
    const std::optional<std::string> rtf = readRegularFile(path, kMaxRtfBytes);
    return rtf ? RtfText::plainText(*rtf) : std::nullopt;
  }
  if (start->starts_with(kZipSignature)) {
    const std::optional<std::string> archive = readWholeRegularFile(path, kMaxDocxBytes);
    return archive ? DocxText::plainText(*archive) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace mivora
