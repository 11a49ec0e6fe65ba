#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/Date.h"
#include "platform/ProcessWide.h"

namespace mivora {

class WindowDocuments;
template <>
std::shared_ptr<WindowDocuments> platformDefault<WindowDocuments>();

// The files that may be the document a window shows: the regular files its process has open,
// and the files the desktop remembers as recently used.
class WindowDocuments {
 public:
  enum class Source {
    remembered,    // in the desktop's recently-used list
    open,          // open in the window's process
    // Open in the window's process, inside a hidden folder of the home (".config", ".cache",
    // ".mozilla" …) or a standard settings, data, cache or state folder: a program's own
    // files rather than a document it shows.
    programState,
  };
  struct Candidate {
    std::string path;  // absolute
    Date lastUsed;     // when it was last written (an open file) or used (a remembered one)
    Source source = Source::remembered;
    friend bool operator==(const Candidate&, const Candidate&) = default;
  };

  virtual ~WindowDocuments() = default;

  // Any thread; may block while reading. Empty for what cannot be read (an exited process,
  // another user's, no recently-used list).
  virtual std::vector<Candidate> candidates(std::int64_t processId) const = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<WindowDocuments> shared() { return ProcessWide<WindowDocuments>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<WindowDocuments> service) {
    ProcessWide<WindowDocuments>::setShared(std::move(service));
  }
};

}  // namespace mivora
