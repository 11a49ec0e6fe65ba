#pragma once

#include <filesystem>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PasteboardReader.h"
#include "platform/ProcessWide.h"

namespace mivora {

class Pasteboard;
template <>
std::shared_ptr<Pasteboard> platformDefault<Pasteboard>();

// The desktop's clipboard. Its contents are one item in several representations, each a
// MIME type with its bytes, so that every application takes the form it understands.
class Pasteboard {
 public:
  using Contents = std::map<std::string, std::string>;  // MIME type → bytes

  static constexpr const char* kTextType = "text/plain";
  static constexpr const char* kUriListType = "text/uri-list";
  // What file managers of the GNOME family paste files from: "copy" and one URI per line.
  static constexpr const char* kCopiedFilesType = "x-special/gnome-copied-files";

  virtual ~Pasteboard() = default;

  // Main thread. Replaces whatever is on the pasteboard with these representations.
  virtual void write(const Contents& contents) = 0;

  // Main thread. The representations on the pasteboard now; empty when it holds nothing.
  virtual Contents read() const = 0;

  // Main thread. Grows by at least one each time the contents change, whoever changed them;
  // reading it costs no copy of the contents.
  virtual std::int64_t changeCount() const = 0;

  // Main thread. The MIME types on the pasteboard now, without their bytes.
  virtual std::vector<std::string> types() const = 0;

  // Main thread, without reading the contents. A reader of what the pasteboard holds now (or,
  // for another application's copy, when it is read), for one other thread to read.
  virtual std::shared_ptr<PasteboardReader> reader() const = 0;

  // Main thread. Replaces the contents with the text.
  void setText(std::string_view text);
  // Main thread. Replaces the contents with the files (absolute paths), so that a file
  // manager pastes the files themselves. Relative paths are left out; with none left the
  // pasteboard is only cleared.
  void setFiles(const std::vector<std::filesystem::path>& files);
  // Main thread. The plain text on the pasteboard, if any; no other representation is read.
  std::optional<std::string> text() const;

  // The representations of a text, and of files (empty for no absolute path).
  static Contents textContents(std::string_view text);
  static Contents fileContents(const std::vector<std::filesystem::path>& files);

  // The process-wide pasteboard. Until the application installs the desktop's clipboard it is
  // an in-memory one, which is what the headless evaluation uses.
  static std::shared_ptr<Pasteboard> shared() { return ProcessWide<Pasteboard>::shared(); }
  // Replaces the shared pasteboard (the application at start, tests); nullptr restores the
  // in-memory one.
  static void setShared(std::shared_ptr<Pasteboard> service) {
    ProcessWide<Pasteboard>::setShared(std::move(service));
  }
};

}  // namespace mivora
