// What reading a document through the document reader (the helper program that reads
// documents in a process of its own) costs beside reading it in process, per document, as the
// file indexer reads it: a PDF's first five pages, a Word and an RTF document's text, and a
// PDF's first page drawn for a thumbnail. Wall time per document (`real_time`) includes the
// helper's own work; the difference between the two modes is the round trip. The helper is
// started once, before the first measured document, as the program keeps it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TemporaryHome.h"
#include "core/store/FileIndexer.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperDocumentText.h"
#include "platform/linux/HelperPdfPageImage.h"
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

}  // namespace
