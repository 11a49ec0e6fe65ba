#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace mivora {

// Storage for buffers of many megabytes that are filled at once (a file read whole, the tables
// built from it). Every fresh 4 KiB page costs a page fault on its first touch, which in a
// virtual machine can cost more than the work done on the page; for a large block the storage
// asks the kernel for transparent huge pages, so 64 MiB take a few dozen faults instead of
// sixteen thousand. Small blocks are plain heap blocks. Throws std::bad_alloc when out of memory.
void* allocateLarge(std::size_t bytes);
void releaseLarge(void* memory) noexcept;

// For containers that grow to many megabytes.
template <typename T>
struct LargeAllocator {
  using value_type = T;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateLarge(count * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t) noexcept { releaseLarge(memory); }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

struct LargeMemoryRelease {
  void operator()(char* memory) const noexcept { releaseLarge(memory); }
};

// `bytes` bytes of large storage, not zero-filled.
using LargeBytes = std::unique_ptr<char[], LargeMemoryRelease>;
LargeBytes allocateLargeBytes(std::size_t bytes);

}  // namespace mivora
