// Time and peak memory of reading a PDF whose second page's content stream inflates far beyond
// its file (a few hundred kilobytes inflating to 100 MB, 400 MB), as the file indexer reads it:
// its first five pages, up to the document's character cap. Memory stays the same whatever
// the page inflates to; the first page's text is still read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "../tests/platform/InflatingPdf.h"
#include "PeakMemory.h"
#include "TemporaryHome.h"
#include "core/store/FileIndexer.h"
#include "platform/linux/documents/LinuxDocumentText.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

void BM_PdfInflatingPage(benchmark::State& state) {
  static const bench::TemporaryHome home;  // one for the program: it points TMPDIR into itself
  const std::size_t inflated = static_cast<std::size_t>(state.range(0)) << 20;
  const fs::path file = fs::path(std::getenv("HOME")) / ("statement-" + std::to_string(state.range(0)) + ".pdf");
  std::ofstream(file, std::ios::binary)
      << pdftest::InflatingPdf()
             .page(pdftest::textOperators("opening ledger"))
             .inflatingPage(pdftest::textOperators("zephyr"), inflated)
             .bytes();
  LinuxDocumentText documents;
  double addedPeak = 0;
  bool firstPageRead = false;
  for (auto _ : state) {
    const double before = bench::statusMegabytes("VmRSS:");
    bench::resetPeakMemory();
    const auto text = FileIndexer::extractPDFText(documents, file,
                                                  FileIndexer::kDocumentCharacterCap,
                                                  FileIndexer::kPdfPages)
                          .text;
    addedPeak = std::max(addedPeak, bench::statusMegabytes("VmHWM:") - before);
    firstPageRead = text && text->find("opening ledger") != std::string::npos;
  }
  state.counters["file_kb"] = static_cast<double>(fs::file_size(file)) / 1024;
  state.counters["inflated_mb"] = static_cast<double>(state.range(0));
  state.counters["added_peak_rss_mb"] = addedPeak;
  state.counters["first_page_read"] = firstPageRead ? 1 : 0;
}
BENCHMARK(BM_PdfInflatingPage)->Arg(100)->Arg(400)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
