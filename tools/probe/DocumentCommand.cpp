#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/runtime/FailureReport.h"
#include "core/runtime/Text.h"
#include "platform/DocumentText.h"
#include "platform/linux/DocumentReaders.h"
#include "probe/Commands.h"

namespace mivora::probe {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Pages read of a PDF, as the file index reads them.
constexpr int kPagesRead = 5;
// The characters of each text shown.
constexpr std::size_t kShownCharacters = 200;

json textOf(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return {{"bytes", text->size()}, {"opening", text::graphemePrefix(*text, kShownCharacters)}};
}

json pdfText(DocumentText& documents, const fs::path& path) {
  const std::unique_ptr<DocumentText::Pdf> pdf = documents.openPdf(path);
  if (!pdf) return {{"kind", "pdf"}, {"opened", false}};
  json pages = json::array();
  for (int index = 0; index < std::min(pdf->pageCount(), kPagesRead); ++index) {
    pages.push_back(textOf(pdf->pageText(index)));
  }
  return {{"kind", "pdf"},
          {"opened", true},
          {"pageCount", pdf->pageCount()},
          {"pages", std::move(pages)},
          {"failed", pdf->failed()},
          {"unread", pdf->unread()}};
}

json richText(DocumentText& documents, const fs::path& path) {
  const DocumentText::RichText read = documents.richText(path);
  return {{"kind", "rich text"},
          {"text", textOf(read.text)},
          {"failed", read.failed},
          {"unread", read.unread}};
}

}  // namespace

// document <path>: the text the file index gets of a PDF (its first pages), Word or RTF
// document through the document readers, the lines the failure log was given meanwhile, and
// what the readers' processes cost (ended first, so they count among this one's children).
json documentCommand(const Arguments& arguments) {
  if (arguments.size() != 2) throw UsageError("document takes a path");
  const fs::path path = fs::absolute(arguments[1]);
  auto failures = std::make_shared<std::vector<std::string>>();
  auto mutex = std::make_shared<std::mutex>();
  FailureReport::shared().setLogOutput([failures, mutex](std::string_view line) {
    const std::lock_guard lock(*mutex);
    failures->emplace_back(line);
  });
  const auto documents = DocumentText::shared();
  std::string extension = path.extension().string();
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  json answer = extension == ".pdf" ? pdfText(*documents, path) : richText(*documents, path);
  DocumentReaders::shared().endIdleHelpers();
  FailureReport::shared().setLogOutput(nullptr);
  rusage readers{};
  getrusage(RUSAGE_CHILDREN, &readers);
  answer["path"] = path.string();
  answer["failures"] = *failures;
  answer["readersUserSeconds"] = readers.ru_utime.tv_sec + readers.ru_utime.tv_usec / 1e6;
  answer["readersPeakResidentKB"] = readers.ru_maxrss;
  answer["readersStarted"] = DocumentReaders::shared().helpersStarted();
  answer["readerStartsAttempted"] = DocumentReaders::shared().startsAttempted();
  return answer;
}

}  // namespace mivora::probe
