#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/store/FileIndexer.h"
#include "platform/InflatingPdf.h"
#include "platform/OddPdfs.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperDocumentText.h"
#include "platform/linux/HelperPdfPageImage.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "platform/linux/documents/LinuxDocumentText.h"
#include "platform/linux/documents/PopplerPageImage.h"
#include "runtime/FailureLines.h"
#include "store/IndexerTestSupport.h"

// The program's document readers: helper programs that read documents in a process of their
// own. A document that crashes a library, aborts it, takes too much memory or processor time,
// or stalls costs that document alone; the next one is read by a helper started afresh, and
// what is read is what the readers give in process.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Purpose = DocumentReaders::Purpose;

DocumentReaders::Options helperOptions(DocumentReaders::Limits limits = {}) {
  return {.program = fs::path(MIVORA_DOCUMENT_READER_PATH),
          .limits = limits,
          .launcher = std::make_shared<PipeWorkerLauncher>()};
}

// Its text through the readers, and whether they failed on it.
FileIndexer::DocumentExtraction pdfThrough(DocumentReaders& readers, const fs::path& file) {
  HelperDocumentText documents(readers);
  return FileIndexer::extractPDFText(documents, file, FileIndexer::kDocumentCharacterCap,
                                     FileIndexer::kPdfPages);
}

bool holds(const std::optional<std::string>& text, std::string_view part) {
  return text && text->find(part) != std::string::npos;
}

std::vector<std::string> linesNaming(const std::vector<std::string>& lines, const fs::path& file) {
  std::vector<std::string> naming;
  for (const std::string& line : lines) {
    if (line.find(file.string()) != std::string::npos) naming.push_back(line);
  }
  return naming;
}

// A program that says hello as the helper does, then does what `then` says (shell words).
fs::path fakeHelper(const fs::path& folder, const std::string& then) {
  const fs::path program = folder / "fake-reader";
  std::ofstream(program) << "#!/bin/sh\nprintf '\\005\\000\\000\\000H\\001\\000\\000\\000'\n"
                         << then << "\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

TEST(DocumentReaders, readTheSameTextAsTheReadersInProcess) {
  const fs::path folder = indexertest::freshVisibleFolder();
  const fs::path report = indexertest::fixture("REPORT.PDF");
  const fs::path inflating = folder / "inflating.pdf";
  indexertest::writeFile(inflating, pdftest::InflatingPdf()
                                        .page(pdftest::textOperators("opening ledger"))
                                        .inflatingPage(pdftest::textOperators("zephyr"),
                                                       std::size_t{100} << 20)
                                        .page(pdftest::textOperators("closing ledger"))
                                        .bytes());
  DocumentReaders readers(helperOptions());
  HelperDocumentText throughHelper(readers);
  LinuxDocumentText inProcess;
  for (const fs::path& pdf : {report, inflating}) {
    SCOPED_TRACE(pdf.filename().string());
    const auto expected = inProcess.openPdf(pdf);
    const auto read = throughHelper.openPdf(pdf);
    ASSERT_TRUE(expected && read);
    ASSERT_EQ(read->pageCount(), expected->pageCount());
    for (int page = 0; page < expected->pageCount(); ++page) {
      EXPECT_EQ(read->pageText(page), expected->pageText(page)) << page;
    }
    EXPECT_FALSE(read->failed());
  }
  for (const char* name : {"kickoff.docx", "memo.rtf", "bomb.docx"}) {
    EXPECT_EQ(throughHelper.richText(indexertest::fixture(name)),
              inProcess.richText(indexertest::fixture(name)))
        << name;
  }
  const auto drawn = firstPdfPageImage(readers, report, 256);
  const auto expected = drawFirstPdfPage(report, 256);
  ASSERT_TRUE(drawn && expected);
  EXPECT_EQ(drawn->pixels, expected->pixels);
  EXPECT_EQ(drawn->width, expected->width);
  EXPECT_EQ(drawn->height, expected->height);
  // One helper read them all, one after the other.
  EXPECT_EQ(readers.helpersStarted(), 1);
  EXPECT_EQ(readers.documentsFailed(), 0);
}

TEST(DocumentReaders, aDocumentThatHurtsTheReaderCostsItselfAloneAndTheNextIsRead) {
  const fs::path folder = indexertest::freshVisibleFolder();
  struct Shape {
    std::string name;
    bool fails;  // else poppler refuses it under the memory limit as it opens
    std::vector<std::string> said;  // how the failure log may tell it
  };
  // Filling 512 MB takes the helper 4 to 9 s of processor time here: a slower machine may
  // reach the 10-s limit first.
  const std::vector<std::string> outOfMemory = {
      "the reader ran out of memory on it (more than 512 MB)",
      "the reader took more than 10 s of processor time on it"};
  const std::vector<Shape> shapes = {
      {"cmap-loop", true, {"the reader crashed on it (signal 11"}},
      {"array-bomb", true, outOfMemory},
      {"string-bomb", true, outOfMemory},
      {"xref-claim", true, {"the reader aborted on it (signal 6"}},
      {"xref-stream-claim", false, {}},
  };
  std::vector<std::string> all = {"ordinary"};
  for (const Shape& shape : shapes) all.push_back(shape.name);
  pdftest::writeOddPdfs(folder, all);
  const testenv::FailureLines log;
  DocumentReaders readers(helperOptions());
  int started = 1;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const fs::path odd = folder / (shape.name + ".pdf");
    const FileIndexer::DocumentExtraction read = pdfThrough(readers, odd);
    EXPECT_EQ(read.readerFailed, shape.fails);
    EXPECT_FALSE(read.text);
    const std::vector<std::string> named = linesNaming(log.lines(), odd);
    ASSERT_EQ(named.size(), shape.fails ? 1u : 0u);
    if (shape.fails) {
      const std::string start = "document reader: left out the contents of " + odd.string() + ": ";
      EXPECT_TRUE(std::ranges::any_of(shape.said, [&](const std::string& said) {
        return named[0].starts_with(start + said);
      })) << named[0];
    }
    const FileIndexer::DocumentExtraction next = pdfThrough(readers, folder / "ordinary.pdf");
    EXPECT_FALSE(next.readerFailed);
    EXPECT_TRUE(holds(next.text, "ordinary lighthouse ledger"));
    // A helper that failed was replaced once, by the one that read the ordinary document.
    started += shape.fails ? 1 : 0;
    EXPECT_EQ(readers.helpersStarted(), started);
  }
}

TEST(DocumentReaders, aFailedFileIsNotHandedToAHelperAgainUntilItChanges) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"cmap-loop"});
  const fs::path odd = folder / "cmap-loop.pdf";
  const testenv::FailureLines log;
  DocumentReaders readers(helperOptions());
  HelperDocumentText documents(readers);

  EXPECT_TRUE(pdfThrough(readers, odd).readerFailed);
  EXPECT_TRUE(pdfThrough(readers, odd).readerFailed);
  EXPECT_FALSE(firstPdfPageImage(readers, odd, 128));
  EXPECT_TRUE(documents.richText(odd).failed);
  EXPECT_EQ(readers.helpersStarted(), 1);
  EXPECT_EQ(linesNaming(log.lines(), odd).size(), 1u);

  indexertest::setModified(odd, 1'700'000'000);
  EXPECT_TRUE(pdfThrough(readers, odd).readerFailed);
  EXPECT_EQ(readers.helpersStarted(), 2);
  EXPECT_EQ(linesNaming(log.lines(), odd).size(), 2u);
}

TEST(DocumentReaders, aFirstPageThatTakesTooLongToDrawEndsItsHelperAtItsProcessorTime) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"huge-image", "ordinary"});
  const fs::path huge = folder / "huge-image.pdf";
  DocumentReaders::Limits limits;
  limits.imageProcessorTime = std::chrono::seconds(1);
  const testenv::FailureLines log;
  DocumentReaders readers(helperOptions(limits));

  EXPECT_FALSE(firstPdfPageImage(readers, huge, 256));
  EXPECT_EQ(readers.documentsFailed(), 1);
  const std::vector<std::string> named = linesNaming(log.lines(), huge);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_NE(named[0].find("took more than 1 s of processor time"), std::string::npos) << named[0];
  // Its text is not its drawing: the page's words are read.
  EXPECT_TRUE(holds(pdfThrough(readers, huge).text, "a map of the harbour"));
  EXPECT_TRUE(firstPdfPageImage(readers, folder / "ordinary.pdf", 256));
}

TEST(DocumentReaders, aHelperThatStallsOrAnswersNonsenseIsEndedAtItsDeadline) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"ordinary"});
  const fs::path ordinary = folder / "ordinary.pdf";
  struct Case {
    const char* name;
    std::string then;
    const char* said;
  };
  const Case cases[] = {
      {"stalls", "exec sleep 600", "gave no answer within 1 s"},
      {"answers nonsense", "head -c 9 >/dev/null; printf '\\001\\000\\000\\000Z'; exec sleep 600",
       "gave an answer that is no answer"},
      {"ends", "head -c 9 >/dev/null; exit 3", "ended on it (status 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testenv::FailureLines log;
    DocumentReaders::Options options = helperOptions();
    options.program = fakeHelper(folder, c.then);
    options.limits.textPatience = std::chrono::seconds(1);
    DocumentReaders readers(options);
    EXPECT_TRUE(pdfThrough(readers, ordinary).readerFailed);
    const std::vector<std::string> named = linesNaming(log.lines(), ordinary);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_NE(named[0].find(c.said), std::string::npos) << named[0];
  }
}

TEST(DocumentReaders, withoutTheirHelperDocumentsGiveNoTextAndAreNotCountedAsFailed) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"ordinary"});
  const testenv::FailureLines log;
  DocumentReaders::Options options = helperOptions();
  options.program = folder / "no-such-reader";
  DocumentReaders readers(options);

  for (int read = 0; read < 2; ++read) {
    const FileIndexer::DocumentExtraction extraction = pdfThrough(readers, folder / "ordinary.pdf");
    EXPECT_FALSE(extraction.text);
    EXPECT_FALSE(extraction.readerFailed);
  }
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("document reader: " + (folder / "no-such-reader").string() +
                                         " cannot be started"))
      << log.lines()[0];
}

TEST(DocumentReaders, theProgramsReadersAreTheHelperBesideTheRunningProgram) {
  const std::optional<fs::path> found = DocumentReaders::installedProgram();
  ASSERT_TRUE(found);
  EXPECT_TRUE(fs::equivalent(*found, MIVORA_DOCUMENT_READER_PATH));
}

}  // namespace
}  // namespace mivora
