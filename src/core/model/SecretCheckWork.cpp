#include "core/model/SecretCheckWork.h"

namespace mivora::SecretCheckWork {
namespace {

thread_local std::uint64_t bytesPassed = 0;

}  // namespace

std::uint64_t bytesExamined() { return bytesPassed; }

void examined(std::size_t bytes) { bytesPassed += bytes; }

}  // namespace mivora::SecretCheckWork
