#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Eventually.h"
#include "platform/OddPdfs.h"
#include "platform/PictureImage.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperPictureImage.h"
#include "platform/linux/PipeWorkerLauncher.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/ProcessProgress.h"
#include "platform/linux/documents/DocumentReaderWire.h"
#include "runtime/FailureLines.h"
#include "store/IndexerTestSupport.h"

extern char** environ;

// Large pictures of the formats people keep scans and panoramas in, drawn by the real document
// reader within its limits; and a reader whose program goes while it draws ends with it. The
// pictures are written by ImageMagick as each test runs (tens of megapixels: a few seconds each).
namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The pictures' colour, and how far a channel of the drawing may be from it.
constexpr std::uint32_t kColour = 0xE6A959;
constexpr int kColourSteps = 6;
constexpr int kSide = 440;

// Writes `file` by ImageMagick: a picture of `size` pixels of the colour (`colour` overrides
// it), then `options`.
void convert(const fs::path& file, const std::string& size, const std::vector<std::string>& options,
             const std::string& colour = "#E6A959") {
  std::vector<std::string> command = {"convert", "-size", size, "xc:" + colour};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(file.string());
  PosixProcessRunner runner;
  ProcessRunner::Options waiting;
  waiting.timeout = std::chrono::minutes(3);
  const auto made = runner.run(command, waiting);
  ASSERT_TRUE(made.succeeded()) << made.output;
}

DocumentReaders::Options readerOptions() {
  return {.program = fs::path(MIVORA_DOCUMENT_READER_PATH),
          .launcher = std::make_shared<PipeWorkerLauncher>()};
}

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

bool near(std::uint32_t pixel, std::uint32_t colour) {
  for (const int shift : {0, 8, 16}) {
    if (std::abs(channel(pixel, shift) - channel(colour, shift)) > kColourSteps) return false;
  }
  return true;
}

// A new folder, removed with what the test wrote in it.
struct ScratchFolder {
  ScratchFolder() : path(indexertest::freshVisibleFolder()) {}
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path path;
};

struct LargePicture {
  const char* name;
  const char* fileName;
  const char* size;
  std::vector<std::string> options;
  bool grey = false;

  friend void PrintTo(const LargePicture& picture, std::ostream* output) {
    *output << picture.name;
  }
};

class ReaderLargePictures : public ::testing::TestWithParam<LargePicture> {};

// The reader draws each at the size shown, within its 512 MB and its processor time, instead of
// failing on it (before, each gave "the picture reader could not decode it", or no answer).
TEST_P(ReaderLargePictures, showTheirPictureFitted) {
  const LargePicture& picture = GetParam();
  const ScratchFolder folder;
  const fs::path file = folder.path / picture.fileName;
  convert(file, picture.size, picture.options);
  const testenv::FailureLines log;
  DocumentReaders readers(readerOptions());

  const ReaderPicture drawn = pictureInReader(readers, file, kSide);

  ASSERT_EQ(drawn.outcome, ReaderPicture::Outcome::drawn) << testing::PrintToString(log.lines());
  const PdfPageImage& image = drawn.image;
  EXPECT_EQ(std::max(image.width, image.height), kSide);
  EXPECT_GT(image.width, image.height);  // each is wider than high
  std::uint32_t centre = 0;
  std::memcpy(&centre,
              image.pixels.data() + static_cast<std::ptrdiff_t>(image.height / 2) * image.bytesPerRow +
                  static_cast<std::ptrdiff_t>(image.width / 2) * 4,
              sizeof centre);
  EXPECT_EQ(channel(centre, 24), 0xFF) << std::hex << centre;
  if (picture.grey) {
    EXPECT_EQ(channel(centre, 0), channel(centre, 8)) << std::hex << centre;
    EXPECT_EQ(channel(centre, 0), channel(centre, 16)) << std::hex << centre;
  } else {
    EXPECT_TRUE(near(centre, kColour)) << std::hex << centre;
  }
  EXPECT_EQ(readers.documentsFailed(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReaderLargePictures,
    ::testing::Values(
        LargePicture{"png16BitsRgb48MP", "scan.png", "8000x6000",
                     {"-depth", "16", "-define", "png:bit-depth=16", "-define",
                      "png:color-type=2"}},
        LargePicture{"png16BitsRgba48MP", "scan.png", "8000x6000",
                     {"-alpha", "set", "-depth", "16", "-define", "png:bit-depth=16", "-define",
                      "png:color-type=6"}},
        LargePicture{"png16BitsGrey48MP", "scan.png", "8000x6000",
                     {"-colorspace", "Gray", "-depth", "16", "-define", "png:bit-depth=16",
                      "-define", "png:color-type=0"},
                     true},
        LargePicture{"tiff16Bits48MP", "scan.tiff", "8000x6000",
                     {"-depth", "16", "-compress", "lzw"}},
        LargePicture{"tiffCmyk48MP", "scan.tiff", "8000x6000",
                     {"-colorspace", "CMYK", "-depth", "8", "-compress", "lzw"}},
        LargePicture{"tiff8Bits90MP", "panorama.tiff", "11000x8200",
                     {"-depth", "8", "-compress", "lzw"}},
        LargePicture{"webpLossless48MP", "scan.webp", "8000x6000",
                     {"-define", "webp:lossless=true"}},
        LargePicture{"webpLossy90MP", "panorama.webp", "11000x8200", {"-quality", "80"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The document reader started as the program starts it, its pipes held here; closing them is
// what the program's end (killed or not) does to the reader.
class ReaderProcess {
 public:
  ReaderProcess() {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, output[1], STDOUT_FILENO);
    const std::string program = MIVORA_DOCUMENT_READER_PATH;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>("--address-space-mb"), const_cast<char*>("512"),
                               nullptr};
    if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&files);
    ::close(input[0]);
    ::close(output[1]);
    toReader_ = input[1];
    fromReader_ = output[0];
  }
  ~ReaderProcess() {
    closePipes();
    if (pid_ > 0 && !ended()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it greeted: its hello frame came.
  bool greeted() {
    char hello[9] = {};
    std::size_t got = 0;
    while (got < sizeof hello) {
      const ssize_t count = ::read(fromReader_, hello + got, sizeof hello - got);
      if (count <= 0) return false;
      got += static_cast<std::size_t>(count);
    }
    return hello[4] == static_cast<char>(documentwire::Message::hello);
  }
  bool send(const std::string& frame) {
    return ::write(toReader_, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
  }
  void closePipes() {
    for (int* fd : {&toReader_, &fromReader_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
  // Whether it has ended (it is reaped then).
  bool ended() {
    if (exited_) return true;
    exited_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
    return exited_;
  }
  std::chrono::nanoseconds processorTime() const {
    const std::optional<ProcessProgress> progress = ProcessProgress::of(pid_);
    return progress ? progress->processorTime : std::chrono::nanoseconds(0);
  }

 private:
  pid_t pid_ = 0;
  int toReader_ = -1;
  int fromReader_ = -1;
  bool exited_ = false;
};

struct Drawing {
  const char* name;
  documentwire::Message message;
  const char* fileName;
  void (*write)(const fs::path& file);

  friend void PrintTo(const Drawing& drawing, std::ostream* output) { *output << drawing.name; }
};

class ReaderLifetime : public ::testing::TestWithParam<Drawing> {};

// However long the drawing would take (or wait), the reader ends once the program that asked
// for it has gone, instead of drawing on, or waiting, for no one.
TEST_P(ReaderLifetime, endsOnceItsProgramGoesWhileItDraws) {
  const Drawing& drawing = GetParam();
  const ScratchFolder folder;
  const fs::path file = folder.path / drawing.fileName;
  drawing.write(file);
  ReaderProcess reader;
  ASSERT_GT(reader.pid(), 0);
  ASSERT_TRUE(reader.greeted());
  // Processor time to spare: only the program's going ends it early.
  constexpr std::uint32_t kProcessorSeconds = 600;
  ASSERT_TRUE(reader.send(documentwire::FrameWriter(drawing.message)
                              .number(kProcessorSeconds)
                              .number(kSide)
                              .text(file.string())
                              .finish()));
  // Well into the drawing (or done with it, should it be quick): past what its start took.
  const std::chrono::nanoseconds started = reader.processorTime();
  platformtest::eventually(
      [&] { return reader.processorTime() >= started + 300ms || reader.ended(); });

  reader.closePipes();

  EXPECT_TRUE(platformtest::eventually([&] { return reader.ended(); }, 30s))
      << "the reader outlived its program, using "
      << std::chrono::duration_cast<std::chrono::milliseconds>(reader.processorTime()).count()
      << " ms of processor time";
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ReaderLifetime,
    ::testing::Values(
        // Qt waited for ever for its scaling threads, which could not start under the limit.
        Drawing{"webpLossy90MP", documentwire::Message::pictureImage, "panorama.webp",
                [](const fs::path& file) { convert(file, "11000x8200", {"-quality", "80"}); }},
        // Drawn for as long as its processor time lasts.
        Drawing{"pdfPageOfAHugeImage", documentwire::Message::pageImage, "huge-image.pdf",
                [](const fs::path& file) {
                  pdftest::writeOddPdfs(file.parent_path(), {"huge-image"});
                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mivora
