#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/IndexPolicy.h"
#include "core/model/StandardFolders.h"
#include "core/store/IndexEntry.h"
#include "core/store/MivoraStore.h"
#include "platform/FileValues.h"
#include "platform/TextRecognition.h"

namespace mivora {

class DocumentText;
class FileEnumerator;
class FolderTags;
class ProvenanceService;
class StorageJudge;

// Keeps the file index in step with the disk: a full crawl of the index roots stamps one new
// generation on everything it finds and sweeps away what it did not find; a refresh brings
// one path the file-system watcher reported up to date. Turning one file or folder into an
// index entry (row, extracted text, code chunks) is `makeEntry`.
//
// A value with no state between calls; a crawl or refresh runs on the caller's thread and
// reaches the store through its short, serialised operations, so searches run in between. A
// crawl hands its batches to a writer thread of its own (`CrawlWriter`) and returns once they
// are written, so the walk and the reading of files go on while the store commits.
class FileIndexer {
 public:
  // The services the indexer reads the disk through, handed in by whoever builds it; all but
  // `crawlWaiting` are required.
  struct Services {
    std::shared_ptr<FileEnumerator> files;        // walks folders and reads file values
    std::shared_ptr<DocumentText> documents;      // the text of PDF and word-processor files
    std::shared_ptr<TextRecognition> recognition;  // the text in images
    std::shared_ptr<FolderTags> folderTags;       // a project folder's tags
    std::shared_ptr<const ProvenanceService> provenance;  // where a file came from
    // Whether the storage a folder or file lies on answers: what lies on storage that stopped
    // answering is passed over, found by name and read once it answers. None: the program's.
    std::shared_ptr<StorageJudge> storage;
    // Told, on the crawl's thread, as soon as a full crawl finds another crawl of its index
    // file under way and starts to wait for it: the line to show whoever started it from a
    // terminal (`crawlWaitNotice`). Once per wait; it must not throw. None: the crawl waits
    // without a word (the desktop program, which has no terminal to say it on).
    std::function<void(std::string_view notice)> crawlWaiting;

    // The platform's own services, each made afresh for the caller.
    static Services platformDefaults();
  };

  struct Result {
    int visited = 0;    // folders and regular files that passed the exclusion tests
    int written = 0;    // entries handed to the store: project folders, new and changed entries
    int extracted = 0;  // content-extractor calls and provenance reads
    int removed = 0;    // rows the closing sweep deleted; 0 when cancelled or incomplete
    bool cancelled = false;
    // A folder could not be listed to its end for want of resources (open files, memory), so
    // the crawl swept nothing: rows it did not reach keep their older generation.
    bool incomplete = false;
    // Writes to the index failed for a cause not the files' (another process held the
    // database, its folder or disk took no writes): the crawl wrote no batch after the first
    // that failed, swept nothing (or its sweep failed), and is to be done again; its rows keep
    // their older state.
    bool writeFailed = false;
    // Of `writeFailed`: the disk holding the index was nearly full, which is told once already.
    bool diskFull = false;
    // Another crawl of the same index file (in another process, or another indexer of this
    // one) ran for all of `kCrawlLockPatience`: this one wrote and swept nothing, and the
    // index answers as that crawl leaves it.
    bool busy = false;
    // Documents the crawl left unread for a cause not their own (no reader could start, or it
    // was ended from outside), to be read by a later crawl; those whose storage did not answer
    // are not among them (they are read once it answers).
    int leftUnread = 0;
    // Folders passed over and files left unread because their storage did not answer: the
    // folders keep what the index held below them, the files are found by name.
    int waitingOnStorage = 0;
    friend bool operator==(const Result&, const Result&) = default;
  };

  // Reads the text in images with one recognition engine, started at the first image that
  // needs it and kept for the reader's life, so a crawl loads the language model once.
  // One thread at a time.
  class ImageTextReader {
   public:
    explicit ImageTextReader(std::shared_ptr<TextRecognition> recognition)
        : recognition_(std::move(recognition)) {}
    std::optional<std::vector<std::string>> lines(const std::filesystem::path& image);

   private:
    std::shared_ptr<TextRecognition> recognition_;
    bool started_ = false;
    std::unique_ptr<TextRecognition::Engine> engine_;  // absent when no engine could start
  };

  // What a crawl writes or stamps per store transaction.
  static constexpr std::size_t kBatchSize = 400;
  // Images recognised per crawl at most; a refresh has no limit.
  static constexpr int kOcrBudget = 200;
  // Folders examined when looking for the project that encloses a root or a refreshed file.
  static constexpr std::size_t kProjectLookupLevels = 8;
  // How long a full crawl waits while another crawls the same index file before it gives up.
  static constexpr std::chrono::minutes kCrawlLockPatience{30};
  // Stored and current modification dates closer than this count as the same.
  static constexpr std::chrono::microseconds kUnchangedTolerance{1000};
  // Whether a stored and a current modification date count as the same (`kUnchangedTolerance`).
  static bool isSameModification(Date stored, Date current);

  static constexpr std::size_t kTextReadBytes = 16384;
  static constexpr std::size_t kDocumentCharacterCap = 8000;
  static constexpr int kPdfPages = 5;
  // The `meta` key under which the last complete crawl recorded which sensitive patterns it
  // applied.
  static constexpr std::string_view kPatternsDigestKey = "sensitivePatternsDigest";

  FileIndexer(std::shared_ptr<MivoraStore> store, IndexPolicy policy, std::filesystem::path home,
              Services services);

  MivoraStore& store() const { return *store_; }
  const IndexPolicy& policy() const { return policy_; }
  const std::filesystem::path& home() const { return home_; }
  const Services& services() const { return services_; }

  // Crawls the roots (absolute folder paths, made canonical) and sweeps every row under them
  // that the crawl did not find. `extraSources` names, per root, the application that owns that
  // folder. Stops at the next entry once `stop` is requested: what was done is written, nothing
  // is swept; nothing is swept either when the walk was incomplete, nor when a write failed
  // (`Result::writeFailed`, which also stops the walk, and which a failed sweep gives too).
  // Never fails.
  //
  // One full crawl of an index file runs at a time, across processes: a crawl holds the lock
  // of `crawlLockFile` from before it takes its generation until it has swept, and one that
  // finds it held waits (until `stop`, or for `kCrawlLockPatience`, giving up as `busy`), then
  // crawls: the entries the other crawl wrote are only confirmed. Two crawls at once would each
  // stamp the entries with their own generation, and the newer one's sweep would delete the
  // entries the older one stamped last. A crawl of an index in memory takes no lock.
  Result crawl(const std::vector<std::string>& roots,
               const std::map<std::string, std::string>& extraSources,
               std::stop_token stop = {}) const;

  // Brings the index up to date for one changed path: removes it (and everything under it)
  // when it is gone, hidden, excluded or not a folder or regular file; crawls it when it is a
  // folder; rewrites it when it is a file. `root` is the index root the path lies in: only the
  // path's components below it are judged, as the crawl of that root judges them (the home
  // folder when absent). Never fails.
  void refresh(std::string_view path, const std::optional<std::string>& sourceApp,
               const std::optional<std::filesystem::path>& root = std::nullopt) const;

  // The refresh of a batch of changed paths, one `add` per path, each brought up to date as
  // `refresh` does. The batch's changed files are written together, up to kBatchSize per
  // transaction and all under one generation; a removal or folder crawl first writes the files
  // added before it, so the store sees every path's writes in the order they were added.
  // `finish` writes the files still held. Once a write fails (another process holds the
  // database, its folder or disk takes no writes), the batch writes nothing more: the paths
  // whose writes failed and those added after are `unwritten`, to be added again later. The
  // indexer must outlive the batch. One thread at a time.
  class ChangeBatch {
   public:
    explicit ChangeBatch(const FileIndexer& indexer)
        : indexer_(indexer), images_(indexer.services().recognition) {}
    void add(std::string_view path, const std::optional<std::string>& sourceApp,
             const std::optional<std::filesystem::path>& root = std::nullopt);
    void finish();
    // The paths, as added, whose changes did not reach the index.
    const std::vector<std::string>& unwritten() const { return unwritten_; }

   private:
    // Writes the files added before, then the path's own change with `write` (false when it
    // failed).
    void writeAfterFiles(std::string_view path, const std::function<bool()>& write);

    const FileIndexer& indexer_;
    std::vector<IndexEntry> files_;
    std::vector<std::string> filePaths_;  // the path each of files_ was added as
    std::vector<std::string> unwritten_;
    std::int64_t generation_ = 0;  // none taken yet
    ImageTextReader images_;
  };

  // The file whose lock a full crawl of the index file `index` holds: its name with
  // "-crawl.lock" appended. When it cannot serve as a lock (a folder or a link in its place,
  // a file that cannot be opened), the crawl goes on without it after one line in the failure
  // log that names it and says why.
  static std::filesystem::path crawlLockFile(const std::filesystem::path& index);
  // What `Services::crawlWaiting` is told when a crawl waits on the lock file `lockFile`:
  // "waiting for another crawl of the same file index to end: it holds the lock <lockFile>
  // (waiting at most 30 minutes)".
  static std::string crawlWaitNotice(const std::filesystem::path& lockFile);

  // Whether the path may be indexed at all: not excluded by the policy, no excluded extension,
  // and no component of its path below `home` (any index root may stand here) hidden or a
  // default excluded folder.
  static bool isIndexable(std::string_view path, const std::filesystem::path& home,
                          const IndexPolicy& policy);

  // The entry of one file or folder. `ocrBudget` falls by one per image sent to recognition
  // (none is sent at 0); `extracted` rises by one per extractor call and provenance read. A
  // document whose reader failed on it is not read again while its size and modification time
  // stay those the index recorded with the failure (`MivoraStore::failedRead`); one the reader
  // left unread for a cause not its own is marked so (`IndexEntry::unread`) for a later read;
  // one on storage that does not answer is not read, but marked as waiting on it
  // (`IndexEntry::waitingRead`): its first bytes are read where that wait can be abandoned
  // (`Services::storage`) before any other read of it.
  IndexEntry makeEntry(const std::string& path, const FileValues& values, bool isDirectory,
                       bool isProjectRoot, const std::string& projectRoot,
                       const std::optional<std::string>& sourceApp, int& ocrBudget, int& extracted,
                       ImageTextReader& images) const;

  // Lower-case extensions whose files have their text read.
  static const std::unordered_set<std::string>& textExtensions();
  static const std::unordered_set<std::string>& richTextExtensions();
  static const std::unordered_set<std::string>& imageExtensions();
  // The folders whose images are recognised: Downloads, Desktop and Documents of the home, and
  // the Screenshots folder of Pictures (the rest of a photo library gets no recognition).
  const std::vector<std::string>& ocrScope() const { return ocrScope_; }

  // What a document's extractor gives: the lower-cased text, or nothing when there is none;
  // whether the document's reader failed on the file (crashed, aborted, ran out of memory or
  // of time), which leaves it without text until it changes; and whether the reader left it
  // unread for a cause not its own (none could start, or it was ended from outside), which
  // leaves it without text until a reader reads it.
  struct DocumentExtraction {
    std::optional<std::string> text;
    bool readerFailed = false;
    bool unread = false;
    bool waitingOnStorage = false;  // unread because its storage did not answer
  };

  // The extractors: each gives the lower-cased text, or nothing when there is none.
  // The first 16384 bytes as UTF-8; a character cut by that limit is left out.
  static std::optional<std::string> readText(const std::filesystem::path& file);
  // The text of the first bytes of a file, read as `readText` reads them (one past its limit).
  static std::optional<std::string> textOf(std::optional<std::string> bytes);
  static DocumentExtraction extractPDFText(DocumentText& documents,
                                           const std::filesystem::path& file,
                                           std::size_t characterCap, int maxPages);
  static DocumentExtraction extractRichText(DocumentText& documents,
                                            const std::filesystem::path& file,
                                            std::size_t characterCap);
  static std::optional<std::string> extractImageText(const std::filesystem::path& file,
                                                     std::size_t characterCap,
                                                     ImageTextReader& images);

  // The UTF-8 text of bytes read from a file's start; `cut` says the read stopped at its limit,
  // so up to 3 trailing bytes of a character it split are left out. Nothing for invalid UTF-8.
  static std::optional<std::string> utf8Text(std::string bytes, bool cut);

  // The lower-cased words of a file or folder name ("MyReport2024.pdf" → my report 2024 pdf);
  // empty when there are fewer than two.
  static std::vector<std::string> splitIdentifier(std::string_view name);
  // The searchable words of a folder path below the home folder.
  static std::string pathText(std::string_view folder, std::string_view home);

 private:
  class Crawl;

  // Up to `bytesWanted` of a file's first bytes (a text file's as `readText` reads them, one
  // byte of any other: enough to know its storage answers), read where a wait on its storage
  // can be abandoned; `waits` when its storage did not answer.
  struct StartRead {
    bool waits = false;
    std::optional<std::string> bytes;
  };
  StartRead readStart(const std::string& path, std::size_t bytesWanted) const;
  // Whether `folder` is a project folder, asked where a wait on its storage can be abandoned;
  // not when its storage does not answer.
  bool isProjectFolder(const std::string& folder) const;

  // The contents of a PDF or rich-text document, unless its reader failed on it as it is now.
  std::optional<std::string> documentContent(const std::string& path, const FileValues& values,
                                             bool isPdf, int& extracted, IndexEntry& entry) const;

  Result crawlSubtree(const std::string& folder, const std::optional<std::string>& sourceApp) const;
  // The canonical paths of the home folder and the policy's extra folders.
  std::vector<std::string> indexRoots() const;

  std::shared_ptr<MivoraStore> store_;
  IndexPolicy policy_;
  std::filesystem::path home_;
  Services services_;
  StandardFolders folders_;  // of `home_`, read once per indexer
  std::vector<std::string> ocrScope_;
};

}  // namespace mivora
