#include "platform/linux/documents/DocumentReaderService.h"

#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "platform/SafeFileReader.h"
#include "platform/linux/documents/DocumentReaderWire.h"
#include "platform/linux/documents/LinuxDocumentText.h"
#include "platform/linux/documents/PopplerPageImage.h"
#include "platform/linux/documents/QtPictureImage.h"

namespace mivora::DocumentReaderService {
namespace {

using documentwire::FrameReader;
using documentwire::FrameWriter;
using documentwire::Message;

// The thread that waits for the program's end of the input to close does nothing else.
constexpr std::size_t kWatchStackBytes = 64 * 1024;
// What the helper's exit status is when the program went away: as when its input ends between
// documents.
constexpr int kProgramGoneStatus = 0;

// Freed memory the helper keeps past this is given back to the system between requests, so a
// helper that read a large document and waits for the next one holds little.
constexpr std::size_t kKeptFreeBytes = std::size_t{16} << 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kReservesAddressSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kReservesAddressSpace = true;
#else
constexpr bool kReservesAddressSpace = false;
#endif
#else
constexpr bool kReservesAddressSpace = false;
#endif

bool readFully(int fd, char* into, std::size_t count) {
  while (count > 0) {
    const ssize_t got = ::read(fd, into, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The next request's body; nothing once the program closed its side.
std::optional<std::string> nextRequest(int input) {
  std::string length(documentwire::kLengthBytes, '\0');
  if (!readFully(input, length.data(), length.size())) return std::nullopt;
  const std::uint32_t size = documentwire::frameLength(length);
  if (size == 0 || size > documentwire::kMaxFrameBytes) _exit(kProtocolStatus);
  std::string body(size, '\0');
  if (!readFully(input, body.data(), body.size())) return std::nullopt;
  return body;
}

// From now on the process may spend `seconds` more of processor time, then the system ends it
// (SIGXCPU). The limit counts whole seconds of the process's time so far.
void allowProcessorTime(std::uint32_t seconds) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double used = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  rlimit limit{};
  getrlimit(RLIMIT_CPU, &limit);
  rlim_t allowed = static_cast<rlim_t>(std::ceil(used)) + seconds;
  if (limit.rlim_max != RLIM_INFINITY && allowed > limit.rlim_max) allowed = limit.rlim_max;
  limit.rlim_cur = allowed;
  setrlimit(RLIMIT_CPU, &limit);
}

// Waits until the input's other end is closed (a pipe tells its reader so, whatever is still
// in it), then ends the process at once: the program that asked is gone.
void* awaitProgramEnd(void* input) {
  pollfd watched{.fd = static_cast<int>(reinterpret_cast<std::intptr_t>(input)), .events = 0};
  for (;;) {
    const int ready = poll(&watched, 1, -1);
    if (ready > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      _exit(kProgramGoneStatus);
    }
    if (ready < 0 && errno != EINTR) _exit(kProgramGoneStatus);
  }
}

class Service {
 public:
  std::string answer(FrameReader& request) {
    switch (request.message()) {
      case Message::openPdf:
        return openPdf(request);
      case Message::pageText:
        return pageText(request);
      case Message::richText:
        return richText(request);
      case Message::pageImage:
        return pageImage(request);
      case Message::pictureImage:
        return pictureImage(request);
      case Message::fileStart:
        return fileStart(request);
      default:
        _exit(kProtocolStatus);
    }
  }

 private:
  // The start of a request naming a file: its processor time, then its path.
  std::string startDocument(FrameReader& request) {
    pdf_.reset();
    const std::uint32_t seconds = request.number();
    std::string path(request.text());
    if (!request.ok()) _exit(kProtocolStatus);
    allowProcessorTime(seconds);
    return path;
  }

  std::string openPdf(FrameReader& request) {
    const std::string path = startDocument(request);
    if (!request.complete()) _exit(kProtocolStatus);
    pdf_ = documents_.openPdf(path);
    return FrameWriter(Message::answer)
        .flag(pdf_ != nullptr)
        .number(pdf_ ? static_cast<std::uint32_t>(pdf_->pageCount()) : 0)
        .finish();
  }

  std::string pageText(FrameReader& request) {
    const auto index = static_cast<int>(request.number());
    if (!request.complete()) _exit(kProtocolStatus);
    const std::optional<std::string> text = pdf_ ? pdf_->pageText(index) : std::nullopt;
    return FrameWriter(Message::answer).flag(text.has_value()).text(text.value_or("")).finish();
  }

  std::string richText(FrameReader& request) {
    const std::string path = startDocument(request);
    if (!request.complete()) _exit(kProtocolStatus);
    const std::optional<std::string> text = LinuxDocumentText::plainText(path);
    return FrameWriter(Message::answer).flag(text.has_value()).text(text.value_or("")).finish();
  }

  std::string pageImage(FrameReader& request) {
    return drawing(request, drawFirstPdfPage);
  }

  std::string pictureImage(FrameReader& request) { return drawing(request, drawPicture); }

  // A drawing's request (processor time, pixel side, path) answered with what `draw` drew.
  std::string drawing(FrameReader& request,
                      std::optional<PdfPageImage> (*draw)(const std::filesystem::path&, int)) {
    const std::uint32_t seconds = request.number();
    const auto pixelSide = static_cast<int>(request.number());
    const std::string path(request.text());
    if (!request.complete()) _exit(kProtocolStatus);
    pdf_.reset();
    allowProcessorTime(seconds);
    const std::optional<PdfPageImage> image = draw(path, pixelSide);
    FrameWriter answer(Message::answer);
    answer.flag(image.has_value());
    if (!image) return answer.finish();
    return answer
        .number(static_cast<std::uint32_t>(image->width))
        .number(static_cast<std::uint32_t>(image->height))
        .number(static_cast<std::uint32_t>(image->bytesPerRow))
        .number(static_cast<std::uint32_t>(image->format))
        .text(image->pixels)
        .finish();
  }

  // Read here, the first bytes of a file on storage that stopped answering cost this process,
  // never the program that asked for them.
  std::string fileStart(FrameReader& request) {
    const std::uint32_t seconds = request.number();
    const std::uint32_t maxBytes = std::min(request.number(), documentwire::kMaxFileStartBytes);
    const std::string path(request.text());
    if (!request.complete()) _exit(kProtocolStatus);
    pdf_.reset();
    allowProcessorTime(seconds);
    const std::optional<std::string> bytes = readRegularFile(path, maxBytes);
    return FrameWriter(Message::answer).flag(bytes.has_value()).text(bytes.value_or("")).finish();
  }

  LinuxDocumentText documents_;
  std::unique_ptr<DocumentText::Pdf> pdf_;  // the PDF the last openPdf opened
};

}  // namespace

bool startThreads(int input) {
  startPictureThreads();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, kWatchStackBytes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t watcher{};
  const bool started =
      pthread_create(&watcher, &attributes, awaitProgramEnd,
                     reinterpret_cast<void*>(static_cast<std::intptr_t>(input))) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

bool limitResources(std::size_t addressSpaceBytes) {
  // No core file, nor one piped to a crash collector: a limit of 0 stops only the first.
  const rlimit noCore{0, 0};
  bool limited = setrlimit(RLIMIT_CORE, &noCore) == 0 && prctl(PR_SET_DUMPABLE, 0) == 0;
  if (!kReservesAddressSpace) {
    rlimit space{};
    getrlimit(RLIMIT_AS, &space);
    if (space.rlim_max == RLIM_INFINITY || addressSpaceBytes < space.rlim_max) {
      space.rlim_cur = addressSpaceBytes;
      space.rlim_max = addressSpaceBytes;
      limited = setrlimit(RLIMIT_AS, &space) == 0 && limited;
    }
  }
  return limited;
}

int serve(int input, int output) {
  if (!writeFully(output, FrameWriter(Message::hello).number(documentwire::kVersion).finish())) {
    return 0;
  }
  Service service;
  while (const std::optional<std::string> body = nextRequest(input)) {
    std::string answer;
    try {
      FrameReader request(*body);
      answer = service.answer(request);
    } catch (const std::bad_alloc&) {
      _exit(kOutOfMemoryStatus);
    } catch (...) {
      _exit(kFailedStatus);
    }
    if (!writeFully(output, answer)) return 0;
    if (mallinfo2().fordblks > kKeptFreeBytes) malloc_trim(0);
  }
  return 0;
}

}  // namespace mivora::DocumentReaderService
