// The first bytes of a file read by the program's document readers, in a process of their own.
#include "platform/linux/HelperFileStart.h"

#include <algorithm>

#include "platform/linux/DocumentReaders.h"
#include "platform/linux/documents/DocumentReaderWire.h"

namespace mivora {
namespace {

using documentwire::FrameReader;
using documentwire::FrameWriter;
using documentwire::Message;
using Outcome = DocumentReaders::Outcome;

FileStart::Outcome whyNotRead(const DocumentReaders::Reading& reading) {
  switch (reading.outcome()) {
    case Outcome::waitingOnStorage: return FileStart::Outcome::storageWaits;
    case Outcome::unavailable: return FileStart::Outcome::noReader;
    default: return FileStart::Outcome::unreadable;
  }
}

}  // namespace

FileStart readFileStartAside(const std::filesystem::path& file, std::size_t maxBytes) {
  return readFileStartAside(DocumentReaders::shared(), file, maxBytes);
}

FileStart readFileStartAside(DocumentReaders& readers, const std::filesystem::path& file,
                             std::size_t maxBytes) {
  // Its drawing, should it be a PDF, is what a failure on the file is remembered against: a
  // helper never fails on reading bytes.
  std::optional<DocumentReaders::Reading> reading =
      readers.read(file, DocumentReaders::Purpose::image);
  if (!reading) return {};
  const auto wanted = static_cast<std::uint32_t>(
      std::min<std::size_t>(maxBytes, documentwire::kMaxFileStartBytes));
  const std::optional<std::string> answer =
      reading->ask(FrameWriter(Message::fileStart)
                       .number(reading->processorSeconds())
                       .number(wanted)
                       .text(file.string())
                       .finish());
  if (!answer) return {.outcome = whyNotRead(*reading)};
  FrameReader reader(*answer);
  const bool read = reader.flag();
  const std::string_view bytes = reader.text();
  if (!reader.complete() || !read || bytes.size() > wanted) return {};
  return {.outcome = FileStart::Outcome::read, .bytes = std::string(bytes)};
}

}  // namespace mivora
