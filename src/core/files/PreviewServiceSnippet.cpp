
#include <algorithm>
#include <climits>

#include "core/files/PreviewService.h"
#include "core/files/PreviewSnippet.h"
#include "core/runtime/Text.h"
#include "platform/DocumentText.h"
#include "platform/SafeFileReader.h"

namespace mivora::PreviewService {
namespace {

constexpr std::string_view kPdfExtension = "pdf";
constexpr std::string_view kWordExtension = "docx";
constexpr std::string_view kRtfExtension = "rtf";
// Files without an extension that hold text, compared in lower case.
constexpr std::string_view kDockerfileName = "dockerfile";
constexpr std::string_view kMakefileName = "makefile";
// The longest UTF-8 sequence is 4 bytes, so a cut leaves at most 3 of one behind.
constexpr std::size_t kMaxCutSequenceBytes = 3;

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t sequenceLength(unsigned char leadByte) {
  if ((leadByte & 0xE0) == 0xC0) return 2;
  if ((leadByte & 0xF0) == 0xE0) return 3;
  if ((leadByte & 0xF8) == 0xF0) return 4;
  return 1;
}

// A read that stopped at its byte cap may have cut the last character; the bytes of that
// character are dropped so the text before the cut is still usable.
void dropCutCharacter(std::string& bytes) {
  for (std::size_t back = 1; back <= std::min(kMaxCutSequenceBytes, bytes.size()); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (isContinuationByte(byte)) continue;
    if (sequenceLength(byte) > back) bytes.resize(bytes.size() - back);
    return;
  }
}

// Read by the document service, so that a file on storage that stopped answering holds up its
// reader and never the thread preparing the preview.
std::optional<std::string> textFileStart(DocumentText& documents, const std::string& path) {
  std::optional<std::string> bytes = documents.fileStart(path, kMaxTextFileBytes);
  if (!bytes) return std::nullopt;
  if (bytes->size() == kMaxTextFileBytes) dropCutCharacter(*bytes);
  if (!text::isValidUtf8(*bytes)) return std::nullopt;
  return bytes;
}

bool readsAsText(const Url& file) {
  if (textExtensions().contains(text::lowercased(file.pathExtension()))) return true;
  const std::string name = text::lowercased(file.lastPathComponent());
  return name == kDockerfileName || name == kMakefileName;
}

// The first pages' text, each followed by a space, up to the page that takes it past the
// character cap.
std::string pdfText(const DocumentText::Pdf& pdf) {
  std::string gathered;
  const int pages = std::min(pdf.pageCount(), kMaxPdfPages);
  for (int index = 0; index < pages; ++index) {
    gathered += pdf.pageText(index).value_or("");
    gathered += ' ';
    // A text has no more characters than bytes, so most pages skip the count.
    if (gathered.size() > kMaxDocumentCharacters &&
        text::graphemeCount(gathered) > kMaxDocumentCharacters) {
      break;
    }
  }
  return gathered;
}

}  // namespace

const std::unordered_set<std::string>& textExtensions() {
  static const std::unordered_set<std::string> extensions = {
      "txt",  "md",   "markdown", "csv",  "tsv",   "json",  "yaml", "yml",  "toml", "xml",
      "html", "htm",  "css",      "log",  "swift", "js",    "jsx",  "ts",   "tsx",  "py",
      "rb",   "go",   "rs",       "java", "kt",    "c",     "h",    "cpp",  "hpp",  "m",
      "mm",   "sh",   "zsh",      "bash", "sql",   "ini",   "cfg",  "conf", "env",  "rst",
      "tex",  "dart", "lua",      "php",  "vue",   "svelte"};
  return extensions;
}

std::optional<std::string> fileText(const Services& services, const Url& file,
                                    const std::optional<std::string>& extractedText) {
  const std::string path = file.filePath();
  if (readsAsText(file)) return textFileStart(*services.documents, path);
  const std::string extension = text::lowercased(file.pathExtension());
  // A document its reader failed on, or left unread, gives what the index holds.
  if (extension == kPdfExtension) {
    if (const auto pdf = services.documents->openPdf(path);
        pdf && !pdf->failed() && !pdf->unread()) {
      std::string gathered = pdfText(*pdf);
      if (!pdf->failed() && !pdf->unread()) return gathered;
    }
  } else if (extension == kWordExtension || extension == kRtfExtension) {
    if (const auto rich = services.documents->richText(path).text) {
      return text::graphemePrefix(*rich, kMaxDocumentCharacters);
    }
  }
  return extractedText;
}

std::optional<std::string> snippet(const Services& services, const Url& file,
                                   const std::vector<std::string>& terms,
                                   const std::optional<std::string>& extractedText) {
  const std::optional<std::string> text = fileText(services, file, extractedText);
  if (!text) return std::nullopt;
  return PreviewSnippet::extract(*text, terms, kFileSnippetRadius);
}

}  // namespace mivora::PreviewService
