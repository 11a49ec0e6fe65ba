// Building one index entry: which contents are read, the searchable name, path and meta
// texts, provenance, project facts and code chunks.
#include <unicode/uchar.h>

#include <algorithm>

#include "core/model/CredentialText.h"
#include "core/runtime/Text.h"
#include "core/store/CodeChunker.h"
#include "core/store/FileIndexer.h"
#include "core/store/ProjectCatalog.h"
#include "core/store/ProjectRoots.h"
#include "core/store/ProvenanceService.h"
#include "platform/SafeFileReader.h"
#include "platform/StorageJudge.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPdfExtension = "pdf";

std::string_view lastComponent(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// What follows the last dot of the name, lower-cased; for ".env" that is "env", so a hidden file
// reaches the extractors (and the sensitive-name test) like any other.
std::string lowercasedExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return text::lowercased(name.substr(dot + 1));
}

bool isInside(std::string_view path, std::string_view folder) {
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

void appendWords(std::string& text, std::string_view piece) {
  if (!text.empty()) text += ' ';
  text += piece;
  for (const std::string& word : FileIndexer::splitIdentifier(piece)) {
    text += ' ';
    text += word;
  }
}

void applyProvenance(FileRecord& record, const FileProvenance& provenance) {
  record.sourceURL = provenance.sourceUrl;
  record.originApp = provenance.originApp;
  record.domain = provenance.domain;
  record.sender = provenance.sender;
  record.service = provenance.friendlyName;
}

std::string metaText(const std::vector<std::string>& projectParts, const FileRecord& record) {
  std::string meta;
  const auto append = [&meta](const std::optional<std::string>& part) {
    if (!part || part->empty()) return;
    if (!meta.empty()) meta += ' ';
    meta += *part;
  };
  for (const std::string& part : projectParts) append(part);
  append(record.service);
  append(record.domain);
  append(record.sender);
  append(record.originApp);
  return meta;
}

}  // namespace

const std::unordered_set<std::string>& FileIndexer::textExtensions() {
  static const std::unordered_set<std::string> extensions = {
      "csv", "tsv",  "txt",  "md",   "markdown",   "toml", "json", "yaml",   "yml",   "xml",
      "ini", "cfg",  "conf", "env",  "properties", "log",  "rst",  "tex",    "swift", "ts",
      "tsx", "js",   "jsx",  "mjs",  "cjs",        "py",   "rs",   "go",     "c",     "cpp",
      "cc",  "h",    "hpp",  "java", "kt",         "kts",  "rb",   "php",    "cs",    "m",
      "mm",  "html", "htm",  "css",  "scss",       "sass", "less", "sh",     "bash",  "zsh",
      "sql", "dart", "lua",  "r",    "scala",      "pl",   "vue",  "svelte", "gradle"};
  return extensions;
}

const std::unordered_set<std::string>& FileIndexer::richTextExtensions() {
  static const std::unordered_set<std::string> extensions = {"docx", "rtf"};
  return extensions;
}

const std::unordered_set<std::string>& FileIndexer::imageExtensions() {
  static const std::unordered_set<std::string> extensions = {"png", "jpg", "jpeg", "heic", "tiff",
                                                             "tif", "bmp", "gif",  "webp"};
  return extensions;
}

IndexEntry FileIndexer::makeEntry(const std::string& path, const FileValues& values,
                                  bool isDirectory, bool isProjectRoot,
                                  const std::string& projectRoot,
                                  const std::optional<std::string>& sourceApp, int& ocrBudget,
                                  int& extracted, ImageTextReader& images) const {
  const std::string_view name = lastComponent(path);
  const std::string extension = lowercasedExtension(name);
  IndexEntry entry;
  FileRecord& record = entry.record;
  record.path = path;
  record.name = std::string(name);
  record.isDirectory = isDirectory;
  record.modified = values.modified;
  record.created = values.created;
  record.added = values.added;
  record.projectRoot = projectRoot;

  const bool hidesContent = !isDirectory && policy_.hidesContent(name);
  const bool isText = textExtensions().contains(extension);
  const bool isDocument = extension == kPdfExtension || richTextExtensions().contains(extension);
  const bool isRecognised =
      imageExtensions().contains(extension) && ocrBudget > 0 &&
      std::ranges::any_of(ocrScope_,
                          [&path](const std::string& folder) { return isInside(path, folder); });
  const bool readsProvenance = !sourceApp && !isDirectory && folders_.receivesArrivals(path);
  // Nothing else of the file is read before its first bytes came: on storage that stopped
  // answering, that is the only wait, and it can be abandoned.
  StartRead start;
  const bool readsContent = !hidesContent && (isText || isDocument || isRecognised);
  if (!isDirectory && (readsContent || readsProvenance)) {
    start = readStart(path, isText && !hidesContent ? kTextReadBytes + 1 : 1);
  }
  if (start.waits) {
    entry.unread = true;
    entry.waitingRead = WaitingRead{.sizeBytes = 0,
                                    .modified = values.modified,
                                    .since = std::chrono::system_clock::now()};
  }
  std::optional<std::string> content;
  if (!isDirectory && !hidesContent && !start.waits) {
    if (isText) {
      ++extracted;
      content = textOf(std::move(start.bytes));
    } else if (isDocument) {
      content = documentContent(path, values, extension == kPdfExtension, extracted, entry);
    } else if (isRecognised) {
      --ocrBudget;
      ++extracted;
      content = extractImageText(path, kDocumentCharacterCap, images);
    }
  }

  std::vector<std::string> projectParts;
  if (isProjectRoot) {
    // Read where a wait on the folder's storage can be abandoned: one that stops answering
    // leaves the folder without its project facts until the next crawl.
    auto project = std::make_shared<ProjectInfo>();
    const auto read = [project, path, home = home_, policy = policy_,
                       tags = services_.folderTags] {
      *project = ProjectCatalog::info(path, home, policy, *tags);
    };
    if (services_.storage->attempt(path, read) == StorageJudge::Answer::answered) {
      record.projectDescription = project->description;
      content = text::lowercased(project->documentation);
      projectParts.push_back(project->metaText());
    }
  }
  // A file holding a password or key stays findable by name, like a sensitive name.
  if (content && CredentialText::holdsCredential(*content)) content.reset();

  if (sourceApp) {
    record.originApp = sourceApp;
  } else if (readsProvenance && !start.waits) {
    ++extracted;
    applyProvenance(record, services_.provenance->extractFileProvenance(path));
  }

  appendWords(entry.text.name, name);
  entry.text.path = pathText(fs::path(path).parent_path().string(), home_.string());
  entry.text.content = content.value_or(std::string());
  entry.text.meta = metaText(projectParts, record);

  if (!isDirectory && !hidesContent && !start.waits && !projectRoot.empty())
    entry.code = CodeChunker::chunks(path);
  return entry;
}

std::optional<std::string> FileIndexer::documentContent(const std::string& path,
                                                        const FileValues& values, bool isPdf,
                                                        int& extracted, IndexEntry& entry) const {
  const auto sizeNow = [&path]() -> std::optional<std::uint64_t> {
    const auto status = UserStorage::shared()->status(path);
    if (!status.value) return std::nullopt;
    return status.value->size;
  };
  if (const std::optional<FailedRead> failed = store_->failedRead(path);
      failed && failed->modified && values.modified &&
      isSameModification(*failed->modified, *values.modified) &&
      sizeNow() == failed->sizeBytes) {
    entry.failedRead = failed;  // still as it was: recorded again with the rewritten row
    return std::nullopt;
  }
  ++extracted;
  DocumentExtraction extraction =
      isPdf ? extractPDFText(*services_.documents, path, kDocumentCharacterCap, kPdfPages)
            : extractRichText(*services_.documents, path, kDocumentCharacterCap);
  if (extraction.readerFailed) {
    if (const std::optional<std::uint64_t> size = sizeNow()) {
      entry.failedRead = FailedRead{.sizeBytes = *size, .modified = values.modified};
    }
  }
  entry.unread = extraction.unread;
  if (extraction.waitingOnStorage) {
    if (const std::optional<std::uint64_t> size = sizeNow()) {
      entry.waitingRead = WaitingRead{.sizeBytes = *size,
                                      .modified = values.modified,
                                      .since = std::chrono::system_clock::now()};
    }
  }
  return std::move(extraction.text);
}

FileIndexer::StartRead FileIndexer::readStart(const std::string& path,
                                              std::size_t bytesWanted) const {
  auto bytes = std::make_shared<std::optional<std::string>>();
  const auto read = [bytes, path, bytesWanted] { *bytes = readRegularFile(path, bytesWanted); };
  if (services_.storage->attempt(path, read) == StorageJudge::Answer::waits)
    return {.waits = true};
  return {.bytes = std::move(*bytes)};
}

bool FileIndexer::isProjectFolder(const std::string& folder) const {
  auto found = std::make_shared<bool>(false);
  const auto look = [found, folder] {
    *found = ProjectRoots::isProjectRoot(folder, /*scanContents=*/true);
  };
  return services_.storage->attempt(folder, look) == StorageJudge::Answer::answered && *found;
}

std::vector<std::string> FileIndexer::splitIdentifier(std::string_view name) {
  std::vector<std::string> words;
  std::u32string word;
  std::optional<char32_t> previous;
  const auto close = [&] {
    if (!word.empty()) words.push_back(text::utf8(word));
    word.clear();
  };
  for (const char32_t c : text::codePoints(name)) {
    if (!text::isLetter(c) && !text::isNumber(c)) {
      close();
      previous.reset();
      continue;
    }
    if (previous) {
      const bool caseStep =
          u_islower(static_cast<UChar32>(*previous)) && u_isupper(static_cast<UChar32>(c));
      const bool kindStep = text::isLetter(*previous) != text::isLetter(c);
      if (caseStep || kindStep) close();
    }
    word.push_back(c);
    previous = c;
  }
  close();
  if (words.size() < 2) return {};
  for (std::string& each : words) each = text::lowercased(each);
  return words;
}

std::string FileIndexer::pathText(std::string_view folder, std::string_view home) {
  std::string_view relative = folder;
  if (relative.starts_with(home)) relative.remove_prefix(home.size());
  std::string text;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    if (slash > start) appendWords(text, relative.substr(start, slash - start));
    start = slash + 1;
  }
  return text;
}

}  // namespace mivora
