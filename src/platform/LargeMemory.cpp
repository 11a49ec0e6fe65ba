#include "platform/LargeMemory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace mivora {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* allocateLarge(std::size_t bytes) {
  if (bytes < kHugePage) {
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
    throw std::bad_alloc();
  }
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (memory == nullptr) throw std::bad_alloc();
  // Only advice: without huge pages (disabled, or another kernel) the block works as any other.
  ::madvise(memory, rounded, MADV_HUGEPAGE);
  return memory;
}

void releaseLarge(void* memory) noexcept { std::free(memory); }

LargeBytes allocateLargeBytes(std::size_t bytes) {
  return LargeBytes(static_cast<char*>(allocateLarge(bytes)));
}

}  // namespace mivora
