#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "core/store/FileIndexer.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/documents/LinuxDocumentText.h"
#include "platform/linux/documents/PopplerPageImage.h"
#include "probe/Commands.h"
#include "store/IndexerTestSupport.h"
#include "platform/InflatingPdf.h"

// PDF documents whose pages inflate far beyond their files: reading them costs memory that does
// not follow what they inflate to, and their other pages, and the files beside them, are read
// as usual.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using pdftest::InflatingPdf;
using pdftest::textOperators;

constexpr std::size_t kMegabyte = std::size_t{1} << 20;
// Far more than reading a bounded page costs, far less than the inflated pages would take.
constexpr std::size_t kMemoryMargin = 512 * kMegabyte;

// A page of text operators showing one word, repeated.
const std::string kBombUnit = textOperators("zephyr");

std::size_t statusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(line.find(':') + 1)) * 1024;
  }
  return 0;
}

// Runs `work` with the address space allowed to grow by `kMemoryMargin` at most, and exits with
// 0 when the work says it holds, printing the peak growth it measured.
[[noreturn]] void holdUnderMemoryLimit(const std::function<bool(std::size_t& peakGrowth)>& work) {
  const rlimit limit{statusBytes("VmSize:") + kMemoryMargin, statusBytes("VmSize:") + kMemoryMargin};
  setrlimit(RLIMIT_AS, &limit);
  std::size_t growth = 0;
  const bool held = work(growth);
  std::fprintf(stderr, "peak growth %zu MB\n", growth / kMegabyte);
  std::exit(held ? 0 : 1);
}

// Runs `work` in a child process under a memory limit (`holdUnderMemoryLimit`).
void runUnderMemoryLimit(const std::function<bool(std::size_t& peakGrowth)>& work) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(holdUnderMemoryLimit(work), ::testing::ExitedWithCode(0), "");
}

// The peak resident memory `read` adds.
std::size_t peakGrowth(const std::function<void()>& read) {
  if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
  const std::size_t before = statusBytes("VmRSS:");
  read();
  const std::size_t peak = statusBytes("VmHWM:");
  return peak > before ? peak - before : 0;
}

fs::path writePdf(const fs::path& file, const InflatingPdf& pdf) {
  indexertest::writeFile(file, pdf.bytes());
  return file;
}

std::optional<std::string> pageText(const fs::path& file, int page) {
  LinuxDocumentText documents;
  const auto pdf = documents.openPdf(file);
  return pdf ? pdf->pageText(page) : std::nullopt;
}

bool holds(const std::optional<std::string>& text, std::string_view part) {
  return text && text->find(part) != std::string::npos;
}

TEST(PdfInflation, aPageInflatingFarPastItsFileGivesNoTextWhileTheOthersGiveTheirs) {
  const fs::path folder = indexertest::freshVisibleFolder();
  for (const std::size_t inflated : {100 * kMegabyte, 300 * kMegabyte}) {
    SCOPED_TRACE(inflated / kMegabyte);
    const fs::path file =
        writePdf(folder / "bomb.pdf", InflatingPdf()
                                          .page(textOperators("opening ledger"))
                                          .inflatingPage(kBombUnit, inflated)
                                          .page(textOperators("closing ledger")));
    EXPECT_LT(fs::file_size(file), inflated / 300);
    runUnderMemoryLimit([&](std::size_t& growth) {
      LinuxDocumentText documents;
      const auto pdf = documents.openPdf(file);
      if (!pdf || pdf->pageCount() != 3) return false;
      std::optional<std::string> bomb;
      growth = peakGrowth([&] { bomb = pdf->pageText(1); });
      return holds(pdf->pageText(0), "opening ledger") && !bomb &&
             holds(pdf->pageText(2), "closing ledger") && growth < 64 * kMegabyte;
    });
  }
}

TEST(PdfInflation, formsDrawingFormsStopAtTheirBoundAndKeepWhatWasRead) {
  // Each form draws the one before ten times: the page draws the first form ten million times
  // from a file of a kilobyte.
  InflatingPdf pdf;
  pdf.form(textOperators("fanned"));
  for (int level = 1; level < 8; ++level) {
    std::string draws;
    for (int draw = 0; draw < 10; ++draw) draws += "/X" + std::to_string(level) + " Do\n";
    pdf.form(draws);
  }
  pdf.page(textOperators("ordinary words") + "/X8 Do\n");
  const fs::path file = writePdf(indexertest::freshVisibleFolder() / "forms.pdf", pdf);
  runUnderMemoryLimit([&](std::size_t& growth) {
    std::optional<std::string> text;
    growth = peakGrowth([&] { text = pageText(file, 0); });
    return holds(text, "ordinary words") && holds(text, "fanned") && growth < 128 * kMegabyte;
  });
}

TEST(PdfInflation, pagesEachJustUnderThePageBoundStopOnceTheDocumentsBudgetIsSpent) {
  constexpr std::size_t kPageBytes = 30 * kMegabyte;
  InflatingPdf pdf;
  for (int page = 0; page < 6; ++page) pdf.inflatingPage(kBombUnit, kPageBytes);
  const fs::path file = writePdf(indexertest::freshVisibleFolder() / "pages.pdf", pdf);
  runUnderMemoryLimit([&](std::size_t&) {
    LinuxDocumentText documents;
    const auto pdf = documents.openPdf(file);
    if (!pdf) return false;
    int read = 0;
    for (int page = 0; page < pdf->pageCount(); ++page) read += holds(pdf->pageText(page), "zephyr");
    std::fprintf(stderr, "pages read %d\n", read);
    return read == 4;  // 4 × 30 MB of the document's 128 MB
  });
}

bool hasInk(const PdfPageImage& image) {
  return std::any_of(image.pixels.begin(), image.pixels.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

TEST(PdfInflation, aFirstPageInflatingFarPastItsFileHasNoThumbnailAndFannedFormsStopDrawing) {
  const fs::path folder = indexertest::freshVisibleFolder();
  const fs::path ordinary = writePdf(folder / "ordinary.pdf",
                                     InflatingPdf().page(textOperators("ordinary words")));
  const fs::path inflating = writePdf(
      folder / "inflating.pdf", InflatingPdf().inflatingPage(kBombUnit, 300 * kMegabyte));
  InflatingPdf fanned;
  fanned.form(textOperators("fanned"));
  for (int level = 1; level < 8; ++level) {
    std::string draws;
    for (int draw = 0; draw < 10; ++draw) draws += "/X" + std::to_string(level) + " Do\n";
    fanned.form(draws);
  }
  fanned.page(textOperators("ordinary words") + "/X8 Do\n");
  const fs::path forms = writePdf(folder / "forms.pdf", fanned);
  runUnderMemoryLimit([&](std::size_t& growth) {
    std::optional<PdfPageImage> page, bomb, fan;
    growth = peakGrowth([&] {
      page = drawFirstPdfPage(ordinary, 256);
      bomb = drawFirstPdfPage(inflating, 256);
      fan = drawFirstPdfPage(forms, 256);
    });
    return page && page->height == 256 && hasInk(*page) && !bomb && fan && hasInk(*fan) &&
           growth < 64 * kMegabyte;
  });
}

TEST(PdfInflation, aCrawlUnderAMemoryLimitFindsTheOrdinaryFilesAndTheInflatingOneByName) {
  const fs::path folder = indexertest::freshVisibleFolder();
  const fs::path home = folder / "home";
  indexertest::copyFixture("REPORT.PDF", home / "Documents/REPORT.PDF");
  indexertest::writeFile(home / "Documents/garden.txt", "garden notes\n");
  writePdf(home / "Downloads/statement.pdf",
           InflatingPdf()
               .inflatingPage(kBombUnit, 200 * kMegabyte)
               .page(textOperators("lighthouse keeper")));
  const fs::path database = folder / "index.sqlite";
  PosixProcessRunner runner;
  ProcessRunner::Options options;
  options.timeout = std::chrono::minutes(2);
  const auto crawl = runner.run({"prlimit", "--as=" + std::to_string(2048 * kMegabyte), "--",
                                 MIVORA_PROBE_PATH, "index", "crawl", "--home",
                                 home.string(), "--db", database.string()},
                                options);
  ASSERT_TRUE(crawl.succeeded()) << crawl.output;
  const auto crawled = nlohmann::json::parse(crawl.output);
  EXPECT_LT(crawled["process"]["peakResidentKB"].get<std::int64_t>(), 400 * 1024);

  const auto firstName = [&](const std::string& term) -> std::string {
    const auto found = probe::indexCommand({"index", "query", "--db", database.string(), term});
    return found["matches"].empty() ? "" : found["matches"][0]["name"].get<std::string>();
  };
  EXPECT_EQ(firstName("pagemarker03"), "REPORT.PDF");
  EXPECT_EQ(firstName("garden"), "garden.txt");
  EXPECT_EQ(firstName("statement"), "statement.pdf");
  EXPECT_EQ(firstName("lighthouse"), "statement.pdf");
  EXPECT_EQ(firstName("zephyr"), "");
}

}  // namespace
}  // namespace mivora
