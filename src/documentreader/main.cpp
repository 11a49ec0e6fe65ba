// orvanta-document-reader: the helper program that reads documents for Orvanta in a process of
// its own (the text of PDF, Word and RTF documents, and the first page of a PDF drawn), under
// an address-space limit and a processor-time limit per document. Orvanta starts it and speaks
// to it over its standard input and output; it is not meant to be run by hand, and it ends as
// soon as Orvanta closes its standard input, or goes.
//
//   orvanta-document-reader --address-space-mb N
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "platform/linux/documents/DocumentReaderService.h"

namespace {

constexpr std::string_view kAddressSpaceOption = "--address-space-mb";
constexpr int kUsageStatus = 2;
constexpr std::size_t kBytesPerMegabyte = std::size_t{1} << 20;

int usage() {
  std::fputs(
      "usage: orvanta-document-reader --address-space-mb N\n"
      "Reads documents for Orvanta, which starts it; it is not meant to be run by hand.\n",
      stderr);
  return kUsageStatus;
}

}  // namespace

// Built with a sanitizer (the fuzzing and sanitizer builds), the helper keeps no address-space
// limit (the sanitizers reserve terabytes of it): their allocator is limited instead, so that a
// request past the limit fails as one past the address space would, and a crash ends the
// helper by its signal, as in the ordinary build, rather than with the sanitizer's report.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIVORA_DOCUMENT_READER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIVORA_DOCUMENT_READER_SANITIZED 1
#endif
#endif
#ifdef MIVORA_DOCUMENT_READER_SANITIZED
namespace {
constexpr const char* kSanitizerOptions =
    "allocator_may_return_null=1:max_allocation_size_mb=512:hard_rss_limit_mb=1024:handle_segv=0";
}  // namespace
extern "C" const char* __asan_default_options() { return kSanitizerOptions; }
extern "C" const char* __tsan_default_options() { return kSanitizerOptions; }
#endif

int main(int argc, char** argv) {
  if (argc != 3 || argv[1] != kAddressSpaceOption) return usage();
  const std::string_view value = argv[2];
  std::size_t megabytes = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), megabytes);
  if (error != std::errc() || end != value.data() + value.size() || megabytes == 0) return usage();
  // The answers go out on a descriptor of their own: whatever a library prints on the standard
  // output goes to the standard error instead of into an answer.
  const int answers = dup(STDOUT_FILENO);
  if (answers < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
  if (!mivora::DocumentReaderService::startThreads(STDIN_FILENO)) return 1;
  if (!mivora::DocumentReaderService::limitResources(megabytes * kBytesPerMegabyte)) return 1;
  return mivora::DocumentReaderService::serve(STDIN_FILENO, answers);
}
