#include "core/shell/SearchedRequest.h"

namespace mivora::SearchedRequest {
namespace {

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string searchedPart(std::string_view request) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < request.size(); ++at) {
    if (isContinuationByte(request[at])) continue;
    if (characters++ == kLongestSearched) return std::string(request.substr(0, at));
  }
  return std::string(request);
}

}  // namespace mivora::SearchedRequest
