#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/WorkerLauncher.h"

namespace mivora {

class DocumentReaderHelper;

// The program's document readers: helper programs (orvanta-document-reader) that read the text
// of PDF, Word and RTF documents and draw the first pages of PDFs, each in a process of its
// own, so that a document that crashes a library, aborts it, or takes all memory or time costs
// that document alone, never the program.
//
// A helper is long-lived and serves document after document, one at a time; each caller
// reading at the same time gets a helper of its own (a crawl and a preview do not wait for one
// another), and up to `kIdleHelpers` stay started between reads. A helper reads one document
// under an address-space limit and a processor-time limit, and the program waits for its
// answers until a deadline. When it fails on a document (crashes, aborts, runs out of memory
// or time, stalls), that document gives nothing, the failure is one line in the failure log
// ("document reader: …", naming the file and how it failed, never what it holds), the same
// unchanged file (path, size, modification time) is not handed to a helper again in this
// process (after a failed drawing, only to be drawn: its text may still be read), and the next
// document starts a new helper. Any thread.
class DocumentReaders {
 public:
  // What one document may cost a helper.
  struct Limits {
    // The helper's whole address space: its code, poppler's tables, the document's bytes (a PDF
    // or Word document of up to 64 MB is read whole) and what reading it takes.
    std::size_t addressSpaceBytes = std::size_t{512} << 20;
    // Processor time for a document's text (opening it and reading its pages) and for drawing a
    // first page; an ordinary document takes a small part of a second.
    std::chrono::seconds textProcessorTime{10};
    std::chrono::seconds imageProcessorTime{5};
    // How long the program waits for a document's answers in all before it ends the helper:
    // a helper that stalls (a file on a hung network mount) spends no processor time.
    std::chrono::seconds textPatience{60};
    std::chrono::seconds imagePatience{30};
    // How long a helper may take to start.
    std::chrono::seconds startPatience{10};
  };

  struct Options {
    // The helper program; none: it was not found, and documents are not read.
    std::optional<std::filesystem::path> program;
    Limits limits;
    std::shared_ptr<WorkerLauncher> launcher;
  };

  // Helpers kept started between reads.
  static constexpr std::size_t kIdleHelpers = 2;
  // Unchanged files remembered as failed in this process, the oldest forgotten first.
  static constexpr std::size_t kRememberedFailures = 4096;
  // The helper program's file name.
  static constexpr const char* kProgramName = "orvanta-document-reader";
  // What the failure log names the helpers by.
  static constexpr const char* kReportName = "document reader";

  explicit DocumentReaders(Options options);
  ~DocumentReaders();
  DocumentReaders(const DocumentReaders&) = delete;
  DocumentReaders& operator=(const DocumentReaders&) = delete;

  // The program's readers: the helper found by `installedProgram`, the limits above. Made on
  // first use and kept for the life of the process; the helpers end when the program does
  // (their input closes).
  static DocumentReaders& shared();
  // The helper beside the running program (the build folder), else in the program's install
  // prefix (`<prefix>/libexec/orvanta/` for `<prefix>/bin/orvanta`, then the configured prefix);
  // nothing when none of them is an executable file.
  static std::optional<std::filesystem::path> installedProgram();

  enum class Purpose { text, image };

  // One document, read on one helper: requests go one at a time, on the caller's thread. The
  // helper goes back to the readers when the reading ends, unless it failed.
  class Reading {
   public:
    Reading(Reading&&) noexcept;
    Reading& operator=(Reading&&) noexcept;
    ~Reading();

    // The helper's answer to the request (a frame of `DocumentReaderWire.h`); nothing once the
    // helper failed on the document, or when no helper could be started.
    std::optional<std::string> ask(const std::string& request);
    // Whether a helper failed on this document (now, or earlier in this process while the file
    // was as it is).
    bool failed() const { return failed_; }
    // Processor seconds the document may take, for the request that names it.
    std::uint32_t processorSeconds() const;
    // The document's path.
    const std::filesystem::path& path() const { return path_; }

   private:
    friend class DocumentReaders;
    struct FileIdentity {
      std::string path;
      std::uint64_t size = 0;
      std::int64_t modifiedNanoseconds = 0;
      auto operator<=>(const FileIdentity&) const = default;
    };
    Reading(DocumentReaders& readers, std::filesystem::path path, FileIdentity identity,
            Purpose purpose);
    void fail(const std::string& how);

    DocumentReaders* readers_;
    std::filesystem::path path_;
    FileIdentity identity_;
    Purpose purpose_;
    std::chrono::steady_clock::time_point deadline_;
    std::unique_ptr<DocumentReaderHelper> helper_;
    bool started_ = false;  // a helper was asked for
    bool failed_ = false;
  };

  // Starts reading the document at `path` for `purpose`; nothing when it is not a regular file
  // (a symbolic link is not followed) or cannot be looked at.
  std::optional<Reading> read(const std::filesystem::path& path, Purpose purpose);

  // Ends the helpers kept between reads and reaps them, so that what they cost counts among
  // this process's children (`getrusage(RUSAGE_CHILDREN)`); the next read starts a new one.
  // For a program that reports its cost before it ends (the probe's crawl).
  void endIdleHelpers();

  // Helpers started so far, and the documents they failed on; for tests and benchmarks.
  int helpersStarted() const;
  int documentsFailed() const;

 private:
  using FileIdentity = Reading::FileIdentity;

  std::unique_ptr<DocumentReaderHelper> lendHelper();
  void takeBack(std::unique_ptr<DocumentReaderHelper> helper);
  bool rememberedAsFailed(const FileIdentity& identity, Purpose purpose);
  // Remembers the file as failed for the purpose and writes its line in the failure log, once
  // per identity and purpose.
  void noteFailure(const FileIdentity& identity, Purpose purpose, const std::string& how);
  std::chrono::seconds processorTime(Purpose purpose) const;
  std::chrono::seconds patience(Purpose purpose) const;

  const Options options_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<DocumentReaderHelper>> idle_;  // guarded by mutex_
  // What each failed file failed to give: a text failure stands for drawings too.
  std::map<FileIdentity, Purpose> failures_;                 // guarded by mutex_
  std::deque<FileIdentity> failureOrder_;                     // guarded by mutex_; oldest first
  bool unavailableTold_ = false;                              // guarded by mutex_
  int started_ = 0;                                           // guarded by mutex_
  int failed_ = 0;                                            // guarded by mutex_
};

}  // namespace mivora
