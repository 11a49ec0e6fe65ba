// A fuzz target as a plain program: runs its entry point on the empty input, then once on each
// file named and on each file inside each folder named (in name order, so every run replays
// alike), as the fuzzing engine does with its corpus. The ordinary build makes one of these per
// target, so a target that no longer compiles or links fails the build, and the tests replay
// the targets' seeds through them.
//
//   fuzz_<Target> [FILE | FOLDER]...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The file, or the regular files inside the folder in name order.
std::vector<fs::path> inputsOf(const fs::path& named) {
  if (!fs::is_directory(named)) return {named};
  std::vector<fs::path> inputs;
  for (const fs::directory_entry& entry : fs::directory_iterator(named)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Like the engine, hands over a valid pointer even for no bytes.
void replay(const std::vector<char>& bytes) {
  static const std::uint8_t kNothing = 0;
  const auto* data = bytes.empty() ? &kNothing : reinterpret_cast<const std::uint8_t*>(bytes.data());
  LLVMFuzzerTestOneInput(data, bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  replay({});
  std::size_t replayed = 1;
  for (int index = 1; index < argc; ++index) {
    if (!fs::exists(argv[index])) {
      std::fprintf(stderr, "%s: no such file or folder\n", argv[index]);
      return 2;
    }
    for (const fs::path& input : inputsOf(argv[index])) {
      std::ifstream file(input, std::ios::binary);
      replay({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
      ++replayed;
    }
  }
  std::printf("%zu inputs replayed\n", replayed);
  return 0;
}
