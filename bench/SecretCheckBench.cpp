// What the check that keeps secrets out of the clipboard history and the shell rows costs on
// large texts.
//
// BM_SecretCheckOfACopy/<shape>/<MB>: `SecretMasker::holdsSecret`, the check a copy passes
// before the clipboard history keeps it, on a copy of 1, 10 or 100 MB: shape 0 a web server's
// log whose lines each hold an address with one query parameter, shape 1 plain text (a report
// naming keys and passwords in prose, so every shape of secret is looked for), shape 2 a list
// of video links. BM_SecretCheckOfVideoLinks: the list of 7,900 video links (348 KB) alone.
// BM_SecretMaskOfACommand/<KB>: `SecretMasker::masked` on one shell command of 300 or 600 KB
// (`curl https://example.org/a?page=1 ` repeated). BM_ShellHistoryLongCommand/<KB>:
// `ShellHistory::commands` over a bash history holding such a command beside a few short ones
// (the file touched before each read, so each call reads it afresh). Each reports the median
// and 95th percentile of single calls (p50_ms, p95_ms) and the bytes the check examined per
// byte of text (examined_per_byte). Everything lives in a temporary home.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Percentile.h"
#include "TemporaryHome.h"
#include "core/model/SecretCheckWork.h"
#include "core/model/SecretMasker.h"
#include "core/sources/ShellHistory.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

constexpr std::size_t kMegabyte = 1'000'000;
constexpr std::size_t kKilobyte = 1'000;
constexpr std::size_t kVideoLinks = 7'900;

// Lines as a web server logs them, each with an address of one query parameter.
std::string serverLog(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 200);
  for (std::size_t line = 0; text.size() < bytes; ++line) {
    text += "203.0.113." + std::to_string(line % 250) + " - - [10/Oct/2024:13:55:" +
            std::to_string(10 + line % 50) + " +0000] \"GET https://example.org/api/v1/item/" +
            std::to_string(line) + "?page=" + std::to_string(line % 40) +
            " HTTP/1.1\" 200 " + std::to_string(512 + line % 1000) + "\n";
  }
  return text;
}

// Prose that names keys and passwords without holding one.
std::string plainText(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 200);
  for (std::size_t line = 0; text.size() < bytes; ++line) {
    text += "Line " + std::to_string(line) +
            " of the pasted report: the key figures of the quarter, and why the password "
            "policy changed for the token readers.\n";
  }
  return text;
}

// Links to videos, one a line, each with its eleven-character id.
std::string videoLinks(std::size_t bytes) {
  static constexpr std::string_view kIdLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  text.reserve(bytes + 64);
  for (std::size_t link = 0; text.size() < bytes; ++link) {
    text += "https://www.youtube.com/watch?v=";
    for (std::size_t at = 0; at < 11; ++at) text += kIdLetters[(link * 7 + at * 13) % 64];
    text += '\n';
  }
  return text;
}

std::string copyOfShape(std::int64_t shape, std::size_t bytes) {
  if (shape == 0) return serverLog(bytes);
  if (shape == 1) return plainText(bytes);
  return videoLinks(bytes);
}

// One shell command of about `bytes`: a fetch of many addresses.
std::string longCommand(std::size_t bytes) {
  std::string command = "curl";
  while (command.size() < bytes) command += " https://example.org/a?page=1";
  return command;
}

template <class Call>
void timeChecks(benchmark::State& state, std::size_t bytes, Call call) {
  std::vector<double> milliseconds;
  double examined = 0;
  for (auto _ : state) {
    const std::uint64_t before = SecretCheckWork::bytesExamined();
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(call());
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    milliseconds.push_back(took.count());
    examined = static_cast<double>(SecretCheckWork::bytesExamined() - before);
  }
  state.counters["p50_ms"] = bench::percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = bench::percentile(milliseconds, 0.95);
  state.counters["examined_per_byte"] = examined / static_cast<double>(bytes);
}

void BM_SecretCheckOfACopy(benchmark::State& state) {
  const std::string copy = copyOfShape(state.range(0), state.range(1) * kMegabyte);
  timeChecks(state, copy.size(), [&copy] { return SecretMasker::holdsSecret(copy); });
}
BENCHMARK(BM_SecretCheckOfACopy)
    ->ArgsProduct({{0, 1, 2}, {1, 10}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecretCheckOfACopy)
    ->ArgsProduct({{0, 1, 2}, {100}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SecretCheckOfVideoLinks(benchmark::State& state) {
  const std::string copy = videoLinks(kVideoLinks * 44);
  timeChecks(state, copy.size(), [&copy] { return SecretMasker::holdsSecret(copy); });
}
BENCHMARK(BM_SecretCheckOfVideoLinks)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SecretMaskOfACommand(benchmark::State& state) {
  const std::string command = longCommand(state.range(0) * kKilobyte);
  timeChecks(state, command.size(), [&command] { return SecretMasker::masked(command).size(); });
}
BENCHMARK(BM_SecretMaskOfACommand)->Arg(300)->Arg(600)->Iterations(3)->Unit(
    benchmark::kMillisecond);

void BM_ShellHistoryLongCommand(benchmark::State& state) {
  // One temporary home for both sizes: it points TMPDIR into itself while it lives.
  static const bench::TemporaryHome temporary;
  unsetenv("HISTFILE");
  const fs::path home = temporary.root() / "home";
  const std::string command = longCommand(state.range(0) * kKilobyte);
  std::ofstream(home / ".bash_history") << "ls -la\n" << command << "\ncd /srv\n";
  const auto locations = ShellHistory::Locations::forHome(home);
  int touches = 0;
  timeChecks(state, command.size(), [&] {
    fs::last_write_time(home / ".bash_history",
                        fs::file_time_type::clock::now() + std::chrono::seconds(++touches));
    return ShellHistory::commands(locations)->size();
  });
}
BENCHMARK(BM_ShellHistoryLongCommand)->Arg(300)->Arg(600)->Iterations(3)->Unit(
    benchmark::kMillisecond);

}  // namespace
