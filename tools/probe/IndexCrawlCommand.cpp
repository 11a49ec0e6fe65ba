#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/IndexPolicy.h"
#include "core/store/FileIndexer.h"
#include "core/store/MivoraStore.h"
#include "platform/linux/DocumentReaders.h"
#include "probe/Commands.h"

namespace mivora::probe {

namespace fs = std::filesystem;

namespace {

// The process's own cost so far, independent of the machine's load: CPU seconds, peak resident
// memory and the bytes it wrote (to the storage layer, "write_bytes", and through write calls,
// "wchar", of /proc/self/io); and the CPU seconds and peak memory of the document readers it
// started, ended first ("readers…").
nlohmann::json processCost() {
  DocumentReaders::shared().endIdleHelpers();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  rusage readers{};
  getrusage(RUSAGE_CHILDREN, &readers);
  const auto seconds = [](const timeval& value) { return value.tv_sec + value.tv_usec / 1e6; };
  nlohmann::json cost = {{"userSeconds", seconds(usage.ru_utime)},
                         {"systemSeconds", seconds(usage.ru_stime)},
                         {"peakResidentKB", usage.ru_maxrss},
                         {"readersUserSeconds", seconds(readers.ru_utime)},
                         {"readersSystemSeconds", seconds(readers.ru_stime)},
                         {"readersPeakResidentKB", readers.ru_maxrss}};
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "write_bytes:" || key == "wchar:") cost[key.substr(0, key.size() - 1)] = value;
  }
  return cost;
}

// What the document readers did: helpers started and starts attempted (those that failed too),
// documents they failed on, documents left unread for a cause not their own, and helpers left
// stuck in the kernel on a file whose storage did not answer.
nlohmann::json documentReaders() {
  const DocumentReaders& readers = DocumentReaders::shared();
  return {{"helpersStarted", readers.helpersStarted()},
          {"startsAttempted", readers.startsAttempted()},
          {"documentsFailed", readers.documentsFailed()},
          {"documentsUnread", readers.documentsUnread()},
          {"helpersLeftStuck", readers.helpersLeftStuck()}};
}

}  // namespace

// index crawl --home <dir> --db <file>: crawls the folder as the home folder and only index
// root into the database (created when missing, brought up to date otherwise) with the
// default index policy, and prints the crawl's counters and how long it took; "incomplete"
// says a folder could not be listed to its end for want of resources, so nothing was swept;
// "busy" says another crawl of the same database ran too long to wait for, so this one did
// nothing (while it waits for that crawl, it says so on the standard error). "process" gives
// the command's CPU seconds, peak memory and bytes written, with the store closed, those of
// the document readers it started, "documentReaders" what they did (helpers started, starts
// attempted, documents failed and left unread, helpers left stuck on storage that did not
// answer), "writeFailed" that the database could not be written (it could not be opened for
// writing, another process held it, or its disk was full: the command then says so on the
// standard error and exits with status 1), "leftUnread" the documents left for a later crawl once a reader can start,
// "waitingOnStorage" the folders passed over and files left unread because their storage did
// not answer, and "indexBytes" the size of the database file.
nlohmann::json indexCrawlCommand(const Arguments& arguments) {
  const fs::path home = requiredOption(arguments, "--home");
  const fs::path database = requiredOption(arguments, "--db");
  std::error_code error;
  if (!fs::is_directory(home, error)) throw UsageError("no folder at " + home.string());
  const fs::path databaseFolder = fs::absolute(database, error).parent_path();
  if (!fs::is_directory(databaseFolder, error))
    throw UsageError("no folder for the database at " + databaseFolder.string());

  const std::string root = MivoraStore::canonical(fs::absolute(home, error).string());
  const auto started = std::chrono::steady_clock::now();
  FileIndexer::Result result;
  bool keptInMemory = false;
  {
    const auto store = std::make_shared<MivoraStore>(database);
    keptInMemory = store->keptInMemory();
    FileIndexer::Services services = FileIndexer::Services::platformDefaults();
    services.crawlWaiting = [](std::string_view notice) { std::cerr << notice << std::endl; };
    const FileIndexer indexer(store, IndexPolicy::defaultPolicy(), root, std::move(services));
    result = indexer.crawl({root}, {});
  }  // the store closes here, with its last checkpoint
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - started;

  nlohmann::json answer = {{"home", root},
          {"db", database.string()},
          {"visited", result.visited},
          {"written", result.written},
          {"extracted", result.extracted},
          {"removed", result.removed},
          {"cancelled", result.cancelled},
          {"incomplete", result.incomplete},
          {"writeFailed", result.writeFailed || keptInMemory},
          {"busy", result.busy},
          {"leftUnread", result.leftUnread},
          {"waitingOnStorage", result.waitingOnStorage},
          {"elapsedMs", elapsed.count()},
          {"indexBytes", fs::file_size(database, error)},
          {"documentReaders", documentReaders()},
          {"process", processCost()}};
  if (keptInMemory) {
    throw CommandFailure("the database " + database.string() +
                             " could not be opened for writing; nothing was written",
                         std::move(answer));
  }
  if (result.writeFailed) {
    throw CommandFailure("the crawl could not write to the database " + database.string() +
                             "; it removed nothing",
                         std::move(answer));
  }
  return answer;
}

}  // namespace mivora::probe
