#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/runtime/WorkStop.h"
#include "core/store/FileIndexer.h"
#include "platform/InflatingPdf.h"
#include "platform/OddPdfs.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/HungStorage.h"
#include "platform/linux/HelperDocumentText.h"
#include "platform/linux/HelperFileStart.h"
#include "platform/linux/HelperPdfPageImage.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "platform/StorageJudge.h"
#include "platform/linux/ProcessProgress.h"
#include "platform/CountingLauncher.h"
#include "platform/Eventually.h"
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

// A program that does what `first` says, says hello as the helper does, then does what `then`
// says (shell words).
fs::path fakeHelper(const fs::path& folder, const std::string& then, const std::string& first = "") {
  const fs::path program = folder / "fake-reader";
  std::ofstream(program) << "#!/bin/bash\n"
                         << first << "\nprintf '\\005\\000\\000\\000H\\002\\000\\000\\000'\n"
                         << then << "\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

// Shell words that keep the shell busy on the processor for about `seconds` of the clock.
std::string burnProcessorTime(int seconds) {
  return "SECONDS=0; while (( SECONDS <= " + std::to_string(seconds - 1) + " )); do :; done";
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

// A drawing nobody wants any more (its preview was left) ends its helper at once; the page is
// not held against, and the next drawing gets a new helper.
TEST(DocumentReaders, aDrawingWhoseWorkIsStoppedEndsItsHelperUntold) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"huge-image", "ordinary"});
  const fs::path huge = folder / "huge-image.pdf";
  DocumentReaders::Options options = helperOptions();
  const auto launcher = std::make_shared<platformtest::CountingLauncher>();
  options.launcher = launcher;
  // Only the stop can end the drawing in time.
  options.limits.imageProcessorTime = std::chrono::seconds(120);
  const testenv::FailureLines log;
  DocumentReaders readers(options);
  const auto stop = std::make_shared<WorkStop>();
  std::thread stopper([&] {
    // Stopped once the helper is drawing: it spends processor time on the page, well past the
    // few hundred milliseconds its start takes on a busy machine.
    EXPECT_TRUE(platformtest::eventually([&] {
      const std::vector<int> started = launcher->started();
      if (started.empty()) return false;
      const std::optional<ProcessProgress> progress = ProcessProgress::of(started[0]);
      return progress && progress->processorTime > std::chrono::seconds(1);
    }));
    stop->stop();
  });
  std::optional<PdfPageImage> page;
  {
    const WorkStop::Scope scope(stop);
    page = firstPdfPageImage(readers, huge, 1024);
  }
  stopper.join();

  EXPECT_FALSE(page);
  EXPECT_EQ(readers.documentsFailed(), 0);
  EXPECT_EQ(readers.documentsUnread(), 0);
  EXPECT_TRUE(linesNaming(log.lines(), huge).empty());
  ASSERT_EQ(launcher->started().size(), 1u);
  EXPECT_FALSE(ProcessProgress::of(launcher->started()[0])) << "the helper still runs";
  EXPECT_TRUE(firstPdfPageImage(readers, folder / "ordinary.pdf", 256));
  EXPECT_EQ(readers.helpersStarted(), 2);
}

TEST(DocumentReaders, aHelperThatAnswersNonsenseOrEndsOnADocumentFailsIt) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"ordinary"});
  const fs::path ordinary = folder / "ordinary.pdf";
  struct Case {
    const char* name;
    std::string then;
    const char* said;
  };
  const Case cases[] = {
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

// A helper that cannot be started is tried once, then not again until its back-off has passed:
// every document meanwhile is left unread (not failed), and the log says so once.
TEST(DocumentReaders, aHelperThatCannotStartIsTriedOnceAndItsDocumentsAreLeftUnread) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"ordinary"});
  indexertest::copyFixture("memo.rtf", folder / "memo.rtf");
  struct Case {
    const char* name;
    std::optional<std::string> then;  // none: no program there
    const char* said;
  };
  const Case cases[] = {
      {"missing", std::nullopt, " cannot be started"},
      {"ends at once", "exit 1", " ended as it started (status 1)"},
      {"says nonsense", "echo garbage; exec sleep 600", " answered something other than its greeting"},
      {"never greets", "exec sleep 600", " did not say it was ready in time"},
      {"of another version", "printf '\\005\\000\\000\\000H\\077\\000\\000\\000'; exec cat",
       " is of another version of Orvanta"},
  };
  constexpr int kDocuments = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = folder / c.name / "reader";
    fs::create_directories(program.parent_path());
    if (c.then) {
      // Its greeting is not the helper's: only what `then` prints is said.
      std::ofstream(program) << "#!/bin/sh\n" << *c.then << "\n";
      fs::permissions(program, fs::perms::owner_all);
    }
    const testenv::FailureLines log;
    DocumentReaders::Options options = helperOptions();
    options.program = program;
    options.limits.startPatience = std::chrono::seconds(1);
    const auto launcher = std::make_shared<platformtest::CountingLauncher>();
    options.launcher = launcher;
    DocumentReaders readers(options);
    HelperDocumentText documents(readers);
    for (int read = 0; read < kDocuments; ++read) {
      const FileIndexer::DocumentExtraction extraction = pdfThrough(readers, folder / "ordinary.pdf");
      EXPECT_FALSE(extraction.text);
      EXPECT_FALSE(extraction.readerFailed);
      EXPECT_TRUE(extraction.unread);
      const DocumentText::RichText rich = documents.richText(folder / "memo.rtf");
      EXPECT_FALSE(rich.text || rich.failed);
      EXPECT_TRUE(rich.unread);
    }
    EXPECT_EQ(launcher->asked(), 1);
    EXPECT_EQ(readers.startsAttempted(), 1);
    EXPECT_EQ(readers.helpersStarted(), 0);
    EXPECT_EQ(readers.documentsFailed(), 0);
    EXPECT_EQ(readers.documentsUnread(), 2 * kDocuments);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("document reader: " + program.string() + c.said))
        << log.lines()[0];
  }
}

// Once the back-off has passed, the next document tries a start again, and is read when the
// helper works.
TEST(DocumentReaders, aHelperThatCouldNotStartIsTriedAgainAfterItsBackOff) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"ordinary"});
  const fs::path program = folder / "reader";
  DocumentReaders::Options options = helperOptions();
  options.program = program;
  options.limits.startBackoff = std::chrono::seconds(0);
  DocumentReaders readers(options);

  EXPECT_TRUE(pdfThrough(readers, folder / "ordinary.pdf").unread);
  fs::create_symlink(MIVORA_DOCUMENT_READER_PATH, program);
  const FileIndexer::DocumentExtraction read = pdfThrough(readers, folder / "ordinary.pdf");
  EXPECT_FALSE(read.unread);
  EXPECT_TRUE(holds(read.text, "ordinary lighthouse ledger"));
  EXPECT_EQ(readers.startsAttempted(), 2);
  EXPECT_EQ(readers.helpersStarted(), 1);
}

std::optional<ProcessProgress::State> stateOf(int processId) {
  const std::optional<ProcessProgress> progress = ProcessProgress::of(processId);
  if (!progress) return std::nullopt;
  return progress->state;
}

// A helper killed while it waits between documents is found ended (not handed the next one,
// which it never read) and reaped: the next document is read by a new helper, and nothing is
// said against it.
TEST(DocumentReaders, anIdleHelperKilledBetweenDocumentsIsReapedAndNotHandedTheNext) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"ordinary"});
  const fs::path report = indexertest::fixture("REPORT.PDF");
  const testenv::FailureLines log;
  auto launcher = std::make_shared<platformtest::CountingLauncher>();
  DocumentReaders::Options options = helperOptions();
  options.launcher = launcher;
  DocumentReaders readers(options);

  EXPECT_TRUE(holds(pdfThrough(readers, folder / "ordinary.pdf").text, "ordinary lighthouse"));
  ASSERT_EQ(launcher->started().size(), 1u);
  const int idle = launcher->started()[0];
  ASSERT_EQ(::kill(idle, SIGKILL), 0);
  ASSERT_TRUE(platformtest::eventually(
      [idle] { return stateOf(idle) == ProcessProgress::State::ended; }))
      << "killed, not yet reaped";

  const FileIndexer::DocumentExtraction next = pdfThrough(readers, report);
  EXPECT_FALSE(next.readerFailed);
  EXPECT_FALSE(next.unread);
  EXPECT_TRUE(next.text);
  EXPECT_EQ(readers.helpersStarted(), 2);
  EXPECT_EQ(readers.documentsFailed(), 0);
  EXPECT_TRUE(linesNaming(log.lines(), report).empty());
  EXPECT_FALSE(stateOf(idle)) << "reaped";
}

// A helper ended by a signal from outside (SIGKILL, SIGTERM) or stopped (SIGSTOP) while it reads
// a document did nothing the document made it do: a new helper reads the document at once.
TEST(DocumentReaders, aHelperEndedOrStoppedFromOutsideWhileReadingIsReplacedAndTheDocumentRead) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"ordinary"});
  indexertest::copyFixture("memo.rtf", folder / "memo.rtf");
  const fs::path ordinary = folder / "ordinary.pdf";
  struct Case {
    const char* signal;
    const char* said;
  };
  const Case cases[] = {
      {"KILL", "the reader was ended from outside while reading it (signal 9, Killed)"},
      {"TERM", "the reader was ended from outside while reading it (signal 15, Terminated)"},
      {"STOP", "the reader was stopped from outside while reading it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    for (const bool rich : {false, true}) {
      const fs::path document = rich ? folder / "memo.rtf" : ordinary;
      const fs::path marker = folder / (std::string(c.signal) + (rich ? ".rich" : ".pdf"));
      // Its first start is signalled once the request came, so while the request waits for
      // its answer; every later start is the helper itself.
      const testenv::FailureLines log;
      DocumentReaders::Options options = helperOptions();
      options.program = fakeHelper(
          folder, "head -c 9 >/dev/null; kill -" + std::string(c.signal) + " $$; exec sleep 600",
          "if [ -e " + marker.string() + " ]; then exec " + MIVORA_DOCUMENT_READER_PATH +
              " \"$@\"; fi\n: > " + marker.string());
      options.limits.textPatience = std::chrono::seconds(1);
      DocumentReaders readers(options);
      HelperDocumentText documents(readers);
      if (rich) {
        const DocumentText::RichText read = documents.richText(document);
        EXPECT_TRUE(read.text && read.text->find("Last words") != std::string::npos);
        EXPECT_FALSE(read.failed);
        EXPECT_FALSE(read.unread);
      } else {
        const FileIndexer::DocumentExtraction read = pdfThrough(readers, document);
        EXPECT_TRUE(holds(read.text, "ordinary lighthouse ledger"));
        EXPECT_FALSE(read.readerFailed);
        EXPECT_FALSE(read.unread);
      }
      EXPECT_EQ(readers.helpersStarted(), 2);
      EXPECT_EQ(readers.documentsFailed(), 0);
      // Read on the retry, it is not told as left unread.
      EXPECT_EQ(linesNaming(log.lines(), document), std::vector<std::string>{});
    }
    // Should the retry's helper be ended too, the document is told as left unread, once.
    const fs::path document = folder / "memo.rtf";
    const testenv::FailureLines log;
    DocumentReaders::Options options = helperOptions();
    options.program =
        fakeHelper(folder, "head -c 9 >/dev/null; kill -" + std::string(c.signal) +
                               " $$; exec sleep 600");
    options.limits.textPatience = std::chrono::seconds(1);
    DocumentReaders readers(options);
    HelperDocumentText documents(readers);
    EXPECT_TRUE(documents.richText(document).unread);
    EXPECT_EQ(readers.helpersStarted(), 2);
    const std::vector<std::string> named = linesNaming(log.lines(), document);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_NE(named[0].find(c.said), std::string::npos) << named[0];
  }
}

// A helper ended from outside before it greeted is started once more at once, rather than held
// as one that cannot start.
TEST(DocumentReaders, aHelperEndedFromOutsideAsItStartsIsStartedOnceMore) {
  const fs::path folder = indexertest::freshVisibleFolder();
  pdftest::writeOddPdfs(folder, {"ordinary"});
  const fs::path marker = folder / "started";
  const testenv::FailureLines log;
  const auto launcher = std::make_shared<platformtest::CountingLauncher>();
  DocumentReaders::Options options = helperOptions();
  options.program = fakeHelper(folder, "", "if [ -e " + marker.string() + " ]; then exec " +
                                               MIVORA_DOCUMENT_READER_PATH + " \"$@\"; fi\n: > " +
                                               marker.string() + "; kill -KILL $$");
  options.launcher = launcher;
  DocumentReaders readers(options);

  EXPECT_TRUE(holds(pdfThrough(readers, folder / "ordinary.pdf").text, "ordinary lighthouse"));
  EXPECT_EQ(launcher->asked(), 2);
  EXPECT_EQ(readers.helpersStarted(), 1);
  EXPECT_TRUE(log.lines().empty());
}

// The wall-clock wait judges a helper by the processor time it gets: one that keeps gaining
// some (a busy machine gives it little) is waited for past its patience, and one that gains
// none while it waits in the kernel (stalled on the file's storage) is ended, its document left
// unread rather than failed, and waiting on its storage.
TEST(DocumentReaders, aHelperIsJudgedByTheProcessorTimeItGetsNotByTheClock) {
  const fs::path folder = indexertest::freshVisibleFolder();
  indexertest::copyFixture("memo.rtf", folder / "memo.rtf");
  const fs::path memo = folder / "memo.rtf";
  // The answer `richText` gets: the flag, then the text "steady words".
  const std::string answer =
      "printf '\\025\\000\\000\\000A\\001\\000\\000\\000\\014\\000\\000\\000steady words'";
  struct Case {
    const char* name;
    std::string then;
    bool read;
  };
  const Case cases[] = {
      {"busy for three patiences", "head -c 9 >/dev/null; " + burnProcessorTime(3) + "; " + answer +
                                        "; exec cat >/dev/null",
       true},
      {"stalled", "head -c 9 >/dev/null; exec sleep 600", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testenv::FailureLines log;
    DocumentReaders::Options options = helperOptions();
    options.program = fakeHelper(folder, c.then);
    options.limits.textPatience = std::chrono::seconds(1);
    DocumentReaders readers(options);
    HelperDocumentText documents(readers);
    const DocumentText::RichText read = documents.richText(memo);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.unread, !c.read);
    EXPECT_EQ(read.waitingOnStorage, !c.read);
    EXPECT_EQ(read.text, c.read ? std::optional<std::string>("steady words") : std::nullopt);
    EXPECT_EQ(readers.documentsFailed(), 0);
    const std::vector<std::string> named = linesNaming(log.lines(), memo);
    ASSERT_EQ(named.size(), c.read ? 0u : 1u);
    if (!c.read) {
      EXPECT_NE(named[0].find("its storage did not answer for 1 s; it is left unread until it "
                              "changes, or for 24 h"),
                std::string::npos)
          << named[0];
    }
  }
}

// A file on storage that stopped answering (a FUSE folder whose reads never return) costs one
// wait: its helper, stuck in the kernel, is left there and counted once, and later reads of the
// file, for its text, its first page or its first bytes, give nothing at once, start no helper
// and say nothing more, while the file stays as it is.
TEST(DocumentReaders, aFileOnStorageThatStoppedAnsweringCostsOneWaitAndOneStuckHelper) {
  const fs::path folder = indexertest::freshVisibleFolder();
  std::string whyNot;
  const auto hung = platformtest::HungStorage::mount(folder / "mount", {"report.pdf"}, whyNot);
  if (!hung) GTEST_SKIP() << whyNot;
  const fs::path report = folder / "mount" / "report.pdf";
  const testenv::FailureLines log;
  DocumentReaders::Limits limits;
  limits.textPatience = std::chrono::seconds(1);
  limits.imagePatience = std::chrono::seconds(1);
  DocumentReaders readers(helperOptions(limits));

  const FileIndexer::DocumentExtraction first = pdfThrough(readers, report);
  EXPECT_TRUE(first.unread);
  EXPECT_FALSE(first.readerFailed);
  EXPECT_EQ(readers.helpersStarted(), 1);
  EXPECT_EQ(readers.helpersLeftStuck(), 1);

  HelperDocumentText documents(readers);
  for (int again = 0; again < 2; ++again) {
    const FileIndexer::DocumentExtraction read = pdfThrough(readers, report);
    EXPECT_TRUE(read.unread && read.waitingOnStorage);
    EXPECT_TRUE(documents.richText(report).waitingOnStorage);
    EXPECT_FALSE(firstPdfPageImage(readers, report, 64));
    EXPECT_EQ(readFileStartAside(readers, report, 16).outcome, FileStart::Outcome::storageWaits);
  }
  EXPECT_EQ(readers.startsAttempted(), 1);
  EXPECT_EQ(readers.helpersLeftStuck(), 1);
  EXPECT_EQ(readers.helpersStuckNow(), 1);
  const std::vector<std::string> named = linesNaming(log.lines(), report);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_NE(named[0].find("its storage did not answer for 1 s"), std::string::npos) << named[0];
}

namespace {

// Helpers whose kill, once asked for, lands only when the helper is next written to: the moment
// a SIGKILL sent from another thread takes to end a process, made long. After `stopAtAnswer`, the
// first answer to a request is followed at once by the stop of the work asking: the stop that
// comes as the helper answers, before its reading lets go of it.
class LateKillLauncher final : public WorkerLauncher {
 public:
  Launched launch(const fs::path& program, const std::vector<std::string>& arguments,
                  ErrorOutput errorOutput) override {
    Launched launched = inner_.launch(program, arguments, std::move(errorOutput));
    if (auto* process = std::get_if<std::unique_ptr<WorkerProcess>>(&launched)) {
      *process = std::make_unique<Process>(std::move(*process), armed_);
    }
    return launched;
  }
  bool isExecutable(const fs::path& path) override { return inner_.isExecutable(path); }
  void stopAtAnswer(std::shared_ptr<WorkStop> stop) { *armed_ = std::move(stop); }

 private:
  using Armed = std::shared_ptr<std::shared_ptr<WorkStop>>;
  class Process final : public WorkerProcess {
   public:
    Process(std::unique_ptr<WorkerProcess> inner, Armed armed)
        : inner_(std::move(inner)), armed_(std::move(armed)) {}
    int processId() const override { return inner_->processId(); }
    bool isRunning() override { return inner_->isRunning(); }
    Outcome write(std::string_view bytes, Deadline deadline) override {
      if (killAsked_) inner_->kill();
      asked_ = true;
      return inner_->write(bytes, deadline);
    }
    Outcome read(std::string& into, std::size_t maxBytes, Deadline deadline) override {
      const Outcome outcome = inner_->read(into, maxBytes, deadline);
      if (outcome == Outcome::done && asked_ && *armed_) std::exchange(*armed_, nullptr)->stop();
      return outcome;
    }
    void awaitErrorOutput(std::chrono::milliseconds limit) override {
      inner_->awaitErrorOutput(limit);
    }
    std::optional<Exit> awaitExit(std::chrono::milliseconds limit) override {
      return inner_->awaitExit(limit);
    }
    void kill() override { killAsked_ = true; }
    void terminate() override { inner_->terminate(); }

   private:
    std::unique_ptr<WorkerProcess> inner_;
    Armed armed_;
    bool asked_ = false;
    std::atomic<bool> killAsked_{false};
  };

  PipeWorkerLauncher inner_;
  Armed armed_ = std::make_shared<std::shared_ptr<WorkStop>>();
};

}  // namespace

// A stop that comes as the helper answers may have ended the helper: it is not lent again, and
// the next file is read by a helper that runs (a preview replaced just as its file's start was
// read left the next preview without its contents).
TEST(DocumentReaders, aHelperEndedByAStopAsItAnsweredIsNotLentAgain) {
  const fs::path folder = indexertest::freshVisibleFolder();
  std::ofstream(folder / "replaced.txt") << "replaced notes";
  std::ofstream(folder / "shown.txt") << "shown notes";
  const auto launcher = std::make_shared<LateKillLauncher>();
  DocumentReaders::Options options = helperOptions();
  options.launcher = launcher;
  DocumentReaders readers(options);
  const auto stop = std::make_shared<WorkStop>();
  launcher->stopAtAnswer(stop);
  {
    const WorkStop::Scope scope(stop);
    readFileStartAside(readers, folder / "replaced.txt", 64);
  }
  ASSERT_TRUE(stop->stopped());

  const FileStart shown = readFileStartAside(readers, folder / "shown.txt", 64);
  EXPECT_EQ(shown.outcome, FileStart::Outcome::read);
  EXPECT_EQ(shown.bytes, "shown notes");
  EXPECT_EQ(readers.documentsUnread(), 0);
}

// A helper slow to start because the machine is busy (it gains processor time before it greets)
// is waited for, not held unable to start: its documents are read, none left for minutes.
TEST(DocumentReaders, aHelperSlowToStartOnABusyMachineIsWaitedFor) {
  const fs::path folder = indexertest::freshVisibleFolder();
  std::ofstream(folder / "notes.txt") << "harbour notes";
  const fs::path program = folder / "slow-reader";
  std::ofstream(program) << "#!/bin/bash\n"
                         << burnProcessorTime(3) << "\nexec " << MIVORA_DOCUMENT_READER_PATH
                         << " \"$@\"\n";
  fs::permissions(program, fs::perms::owner_all);
  DocumentReaders::Options options = helperOptions();
  options.program = program;
  options.limits.startPatience = std::chrono::seconds(1);
  DocumentReaders readers(options);

  const FileStart start = readFileStartAside(readers, folder / "notes.txt", 7);
  EXPECT_EQ(start.outcome, FileStart::Outcome::read);
  EXPECT_EQ(start.bytes, "harbour");
  EXPECT_EQ(readers.helpersStarted(), 1);
}

// Once a file's storage answered lately, a file read aside gives its first bytes; a reader
// that cannot start leaves the caller to read it.
TEST(DocumentReaders, aFilesFirstBytesAreReadAside) {
  const fs::path folder = indexertest::freshVisibleFolder();
  std::ofstream(folder / "notes.txt") << "harbour notes";
  DocumentReaders readers(helperOptions());
  const FileStart start = readFileStartAside(readers, folder / "notes.txt", 7);
  EXPECT_EQ(start.outcome, FileStart::Outcome::read);
  EXPECT_EQ(start.bytes, "harbour");
  EXPECT_EQ(readFileStartAside(readers, folder / "missing.txt", 7).outcome,
            FileStart::Outcome::unreadable);
  DocumentReaders::Options missing = helperOptions();
  missing.program = folder / "no-reader";
  DocumentReaders none(missing);
  EXPECT_EQ(readFileStartAside(none, folder / "notes.txt", 7).outcome,
            FileStart::Outcome::noReader);
}

TEST(DocumentReaders, theProgramsReadersAreTheHelperBesideTheRunningProgram) {
  const std::optional<fs::path> found = DocumentReaders::installedProgram();
  ASSERT_TRUE(found);
  EXPECT_TRUE(fs::equivalent(*found, MIVORA_DOCUMENT_READER_PATH));
}

// A reader program missing when the program started and put back while it runs is found at the
// next start tried, past the back-off; the failure log says the next start is tried then.
TEST(DocumentReaders, aReaderPutBackWhileTheProgramRunsIsFoundAtTheNextTry) {
  const fs::path folder = indexertest::freshVisibleFolder();
  const fs::path report = folder / "report.pdf";
  const std::string text = pdftest::textOperators("harbour ledger put back");
  indexertest::writeFile(report, pdftest::InflatingPdf().page(text).bytes());
  const testenv::FailureLines log;
  auto putBack = std::make_shared<std::atomic<bool>>(false);
  DocumentReaders::Options options = helperOptions();
  options.program.reset();
  options.findProgram = [putBack]() -> std::optional<fs::path> {
    if (!*putBack) return std::nullopt;
    return fs::path(MIVORA_DOCUMENT_READER_PATH);
  };
  options.limits.startBackoff = std::chrono::seconds(1);
  DocumentReaders readers(options);
  EXPECT_TRUE(pdfThrough(readers, report).unread);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("the next start is tried in 1 s"), std::string::npos);

  *putBack = true;
  ASSERT_TRUE(platformtest::eventually([&] {
    const FileIndexer::DocumentExtraction read = pdfThrough(readers, report);
    return read.text && read.text->find("harbour ledger put back") != std::string::npos;
  }));
  EXPECT_EQ(readers.helpersStarted(), 1);
}

// A file on storage judged not answering (by a crawl, or by what the index recorded) is handed
// to no reader, for its text, its first page or its first bytes (the preview's): no reader is
// started, none is left stuck, and the file is told as waiting on its storage.
TEST(DocumentReaders, aFileOnStorageJudgedNotAnsweringIsHandedToNoReader) {
  const fs::path folder = indexertest::freshVisibleFolder();
  std::string whyNot;
  const auto hung = platformtest::HungStorage::mount(folder / "mount", {"report.pdf"}, whyNot);
  if (!hung) GTEST_SKIP() << whyNot;
  const fs::path report = folder / "mount" / "report.pdf";
  const auto judge = std::make_shared<StorageJudge>();
  judge->noteWaiting(StorageJudge::storageOf(report.string()), report.string(),
                     Date::clock::now());
  ASSERT_TRUE(judge->waits(report.string()));
  const auto launcher = std::make_shared<platformtest::CountingLauncher>();
  DocumentReaders readers(DocumentReaders::Options{
      .program = fs::path(MIVORA_DOCUMENT_READER_PATH), .launcher = launcher, .storage = judge});

  EXPECT_TRUE(pdfThrough(readers, report).waitingOnStorage);
  EXPECT_FALSE(firstPdfPageImage(readers, report, 64));
  EXPECT_EQ(readFileStartAside(readers, report, 16).outcome, FileStart::Outcome::storageWaits);
  EXPECT_EQ(launcher->asked(), 0);
  EXPECT_EQ(readers.helpersLeftStuck(), 0);
}

}  // namespace
}  // namespace mivora
