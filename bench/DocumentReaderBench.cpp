// What reading a document through the document reader (the helper program that reads
// documents in a process of its own) costs beside reading it in process, per document, as the
// file indexer reads it: a PDF's first five pages, a Word and an RTF document's text, and a
// PDF's first page drawn for a thumbnail. Wall time per document (`real_time`) includes the
// helper's own work; the difference between the two modes is the round trip. The helper is
// started once, before the first measured document, as the program keeps it.
//
// And what a crawl of a home of ordinary PDFs costs with the reader present, missing, ending as
// it starts, or never greeting: its time and the starts of a reader it attempted; and how many
// of the documents a later crawl with the reader present finds by their words.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TemporaryHome.h"
#include "core/model/IndexPolicy.h"
#include "core/store/FileIndexer.h"
#include "core/store/MivoraStore.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperDocumentText.h"
#include "platform/linux/HelperPdfPageImage.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "platform/linux/documents/LinuxDocumentText.h"
#include "platform/linux/documents/PopplerPageImage.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(MIVORA_BENCH_FIXTURES) / "store/extraction";
const char* const kDocuments[] = {"REPORT.PDF", "kickoff.docx", "memo.rtf"};

DocumentReaders& readers() {
  static DocumentReaders made(DocumentReaders::Options{
      .program = DocumentReaders::installedProgram(), .launcher = WorkerLauncher::shared()});
  return made;
}

std::size_t readOnce(DocumentText& documents, const fs::path& file) {
  const auto extraction =
      file.extension() == ".PDF"
          ? FileIndexer::extractPDFText(documents, file, FileIndexer::kDocumentCharacterCap,
                                        FileIndexer::kPdfPages)
          : FileIndexer::extractRichText(documents, file, FileIndexer::kDocumentCharacterCap);
  return extraction.text ? extraction.text->size() : 0;
}

void BM_DocumentText(benchmark::State& state) {
  static const bench::TemporaryHome home;
  const fs::path file = kFixtures / kDocuments[state.range(0)];
  const bool throughHelper = state.range(1) == 1;
  LinuxDocumentText inProcess;
  HelperDocumentText helper(readers());
  DocumentText& documents = throughHelper ? static_cast<DocumentText&>(helper) : inProcess;
  std::size_t characters = readOnce(documents, file);  // the helper starts here
  for (auto _ : state) benchmark::DoNotOptimize(characters = readOnce(documents, file));
  state.SetLabel(std::string(kDocuments[state.range(0)]) +
                 (throughHelper ? " through the helper" : " in process"));
  state.counters["characters"] = static_cast<double>(characters);
  state.counters["helpers_started"] = readers().helpersStarted();
}
BENCHMARK(BM_DocumentText)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_PdfFirstPageImage(benchmark::State& state) {
  static const bench::TemporaryHome home;
  const fs::path file = kFixtures / "REPORT.PDF";
  const bool throughHelper = state.range(0) == 1;
  const auto draw = [&] {
    return throughHelper ? firstPdfPageImage(readers(), file, 256) : drawFirstPdfPage(file, 256);
  };
  auto image = draw();
  for (auto _ : state) benchmark::DoNotOptimize(image = draw());
  state.SetLabel(throughHelper ? "through the helper" : "in process");
  state.counters["pixels"] = image ? image->width * image->height : 0;
}
BENCHMARK(BM_PdfFirstPageImage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Starts programs as the program does, counting the starts asked for (failed ones too).
class CountingLauncher final : public WorkerLauncher {
 public:
  Launched launch(const fs::path& program, const std::vector<std::string>& arguments,
                  ErrorOutput errorOutput) override {
    std::lock_guard lock(mutex_);
    ++asked_;
    return inner_.launch(program, arguments, std::move(errorOutput));
  }
  bool isExecutable(const fs::path& path) override { return inner_.isExecutable(path); }
  int asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  PipeWorkerLauncher inner_;
  mutable std::mutex mutex_;
  int asked_ = 0;  // guarded by mutex_
};

enum class Reader { present, missing, endsAtOnce, neverGreets };
constexpr const char* kReaderLabels[] = {"reader present", "reader missing",
                                         "reader ends as it starts", "reader never greets"};

fs::path readerProgram(Reader reader, const fs::path& folder) {
  if (reader == Reader::present) return *DocumentReaders::installedProgram();
  const fs::path program = folder / "reader";
  if (reader == Reader::missing) return program;
  std::ofstream(program) << "#!/bin/sh\n" << (reader == Reader::endsAtOnce ? "exit 1" : "exec sleep 600")
                         << "\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

FileIndexer::Result crawlWith(DocumentReaders& readers, const std::shared_ptr<MivoraStore>& store,
                              const fs::path& home) {
  FileIndexer::Services services = FileIndexer::Services::platformDefaults();
  services.documents = std::make_shared<HelperDocumentText>(readers);
  const FileIndexer indexer(store, IndexPolicy::defaultPolicy(), home, std::move(services));
  return indexer.crawl({MivoraStore::canonical(home.string())}, {});
}

int documentsWithText(MivoraStore& store, const fs::path& folder) {
  int found = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    found += !store.content(MivoraStore::canonical(entry.path().string())).value_or("").empty();
  }
  return found;
}

// A first crawl of a home of `range(1)` copies of an ordinary PDF into a fresh index, with the
// reader of `range(0)` and the program's limits (a start may take 10 s). Counters: the starts
// of a reader attempted, the documents found by their words after it, and after one more crawl
// with the reader present (the next start of the program).
void BM_CrawlOfOrdinaryPdfs(benchmark::State& state) {
  static const bench::TemporaryHome temporary;
  const auto reader = static_cast<Reader>(state.range(0));
  const auto count = static_cast<int>(state.range(1));
  const fs::path folder = temporary.root() / ("crawl-" + std::to_string(state.range(0)));
  const fs::path home = folder / "home";
  const fs::path documents = home / "Documents";
  fs::create_directories(documents);
  for (int index = 0; index < count; ++index) {
    fs::copy_file(kFixtures / "REPORT.PDF", documents / ("report-" + std::to_string(index) + ".pdf"));
  }
  const auto launcher = std::make_shared<CountingLauncher>();
  const DocumentReaders::Options options{.program = readerProgram(reader, folder),
                                         .launcher = launcher};
  int read = 0;
  int readNext = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path index = folder / "index.sqlite";
    fs::remove(index);
    const auto store = std::make_shared<MivoraStore>(index);
    DocumentReaders readers(options);
    state.ResumeTiming();
    crawlWith(readers, store, home);
    state.PauseTiming();
    read = documentsWithText(*store, documents);
    DocumentReaders present(DocumentReaders::Options{
        .program = DocumentReaders::installedProgram(), .launcher = WorkerLauncher::shared()});
    crawlWith(present, store, home);
    readNext = documentsWithText(*store, documents);
    state.ResumeTiming();
  }
  state.SetLabel(kReaderLabels[state.range(0)]);
  state.counters["starts_attempted"] = launcher->asked();
  state.counters["documents"] = count;
  state.counters["found_by_words"] = read;
  state.counters["found_after_next_crawl"] = readNext;
}
BENCHMARK(BM_CrawlOfOrdinaryPdfs)
    ->ArgsProduct({{0, 1, 2, 3}, {500}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
