// What a camera or phone photo's thumbnail (the preview pane's, 440 pixels a side) costs, per
// picture size and coding: the time to the thumbnail, the launcher's peak memory growth and
// the document reader's peak memory, and where it was decoded. A sequential (baseline) JPEG is
// decoded in the launcher straight to the size shown; a progressive one keeps every
// coefficient of its picture while it decodes, and is decoded by the document reader beyond the
// launcher's bound. The photos are written by libjpeg at quality 90 (chroma halved both ways,
// as cameras write), a gradient under a fine grain, before the first measure.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "TemporaryHome.h"
#include "platform/linux/DocumentReaders.h"
#include "ui/launcher/QtThumbnailMaker.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

struct PhotoSize {
  const char* name;
  int width;
  int height;
};
constexpr PhotoSize kSizes[] = {{"24 MP", 6000, 4000},
                                {"45 MP", 8256, 5504},
                                {"61 MP", 9504, 6336},
                                {"108 MP", 12000, 9000},
                                {"200 MP", 16320, 12240}};
constexpr int kThumbnailSide = 440;
constexpr int kQuality = 90;

// Writes the photo row by row (a progressive one keeps its coefficients until it is written).
void writePhoto(const fs::path& file, const PhotoSize& size, bool progressive) {
  std::FILE* output = std::fopen(file.c_str(), "wb");
  if (!output) return;
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  jpeg_stdio_dest(&compress, output);
  compress.image_width = static_cast<JDIMENSION>(size.width);
  compress.image_height = static_cast<JDIMENSION>(size.height);
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, kQuality, TRUE);
  if (progressive) jpeg_simple_progression(&compress);
  jpeg_start_compress(&compress, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(size.width) * 3);
  std::uint32_t grain = 12345;
  while (compress.next_scanline < compress.image_height) {
    const int y = static_cast<int>(compress.next_scanline);
    for (int x = 0; x < size.width; ++x) {
      grain = grain * 1664525u + 1013904223u;
      const int noise = static_cast<int>(grain >> 28) - 8;
      const auto channel = [noise](int value) {
        return static_cast<JSAMPLE>(std::clamp(value + noise, 0, 255));
      };
      row[3 * x] = channel(x * 255 / size.width);
      row[3 * x + 1] = channel(y * 255 / size.height);
      row[3 * x + 2] = channel(160);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&compress, rows, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  std::fclose(output);
}

const fs::path& photo(const bench::TemporaryHome& home, int sizeIndex, bool progressive) {
  static std::map<std::pair<int, bool>, fs::path> written;
  auto [found, added] = written.try_emplace({sizeIndex, progressive});
  if (added) {
    found->second = home.root() / ("photo-" + std::to_string(sizeIndex) +
                                   (progressive ? "-progressive.jpg" : ".jpg"));
    writePhoto(found->second, kSizes[sizeIndex], progressive);
  }
  return found->second;
}

// The program's document readers started by this process, by their process ids.
std::vector<pid_t> readerProcesses() {
  std::vector<pid_t> readers;
  const pid_t self = getpid();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    char state = 0;
    pid_t parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (parent == self && line.substr(open + 1, close - open - 1) == "orvanta-documen") {
      readers.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return readers;
}

double statusMegabytesOf(pid_t process, const char* field) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0;
}

// The processor time the process used so far, in clock ticks.
long ticksOf(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  unsigned long user = 0, system = 0;
  // Fields after the name: state (3) ... utime (14) and stime (15).
  if (std::sscanf(line.c_str() + close + 1,
                  " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) {
    return 0;
  }
  return static_cast<long>(user + system);
}

long readerTicks(const std::vector<pid_t>& readers) {
  long ticks = 0;
  for (const pid_t reader : readers) ticks += ticksOf(reader);
  return ticks;
}

void resetPeakOf(pid_t process) {
  std::ofstream("/proc/" + std::to_string(process) + "/clear_refs") << "5";
}

void BM_PhotoThumbnail(benchmark::State& state) {
  static const bench::TemporaryHome home;
  const int sizeIndex = static_cast<int>(state.range(0));
  const bool progressive = state.range(1) == 1;
  const fs::path& file = photo(home, sizeIndex, progressive);
  // A reader started and idle beforehand, as the program keeps one.
  DocumentReaders::shared();
  QtThumbnailMaker maker;
  double launcherPeak = 0;
  double readerPeak = 0;
  bool drawn = false;
  bool inReader = false;
  for (auto _ : state) {
    const int startedBefore = DocumentReaders::shared().helpersStarted();
    const std::vector<pid_t> readersBefore = readerProcesses();
    const long ticksBefore = readerTicks(readersBefore);
    for (const pid_t reader : readersBefore) resetPeakOf(reader);
    const double residentBefore = bench::statusMegabytes("VmRSS");
    bench::resetPeakMemory();
    const std::optional<ThumbnailImage> thumbnail = maker.thumbnail(file, kThumbnailSide);
    launcherPeak = bench::statusMegabytes("VmHWM") - residentBefore;
    drawn = thumbnail.has_value();
    const std::vector<pid_t> readersAfter = readerProcesses();
    inReader = DocumentReaders::shared().helpersStarted() != startedBefore ||
               readersAfter != readersBefore || readerTicks(readersAfter) != ticksBefore;
    readerPeak = 0;
    for (const pid_t reader : inReader ? readersAfter : std::vector<pid_t>{}) {
      readerPeak = std::max(readerPeak, statusMegabytesOf(reader, "VmHWM"));
    }
  }
  state.SetLabel(std::string(kSizes[sizeIndex].name) +
                 (progressive ? " progressive" : " baseline") +
                 (drawn ? (inReader ? ", decoded by the reader" : ", decoded in the launcher")
                        : ", not drawn"));
  state.counters["launcher_peak_MB"] = launcherPeak;
  state.counters["reader_peak_MB"] = readerPeak;
  state.counters["drawn"] = drawn ? 1 : 0;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
}
BENCHMARK(BM_PhotoThumbnail)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
