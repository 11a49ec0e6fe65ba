#include "core/shell/SearchedRequest.h"

namespace mivora::SearchedRequest {
namespace {

// A word cut at the end of the searched part is left out whole when it began this few bytes
// before the cut: searched as the start of a word, its first letters would find rows the
// request never asked for. A longer one (a pasted hash or token) keeps its first characters.
constexpr std::size_t kLongestWordLeftOut = 64;

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool isSpace(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

// Where the searched part ends: at `cut`, or at the start of the word it falls in.
std::size_t endOfWholeWords(std::string_view request, std::size_t cut) {
  if (isSpace(request[cut]) || isSpace(request[cut - 1])) return cut;
  for (std::size_t at = cut - 1; at > 0 && cut - at <= kLongestWordLeftOut; --at) {
    if (isSpace(request[at - 1])) return at;
  }
  return cut;
}

}  // namespace

std::string searchedPart(std::string_view request) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < request.size(); ++at) {
    if (isContinuationByte(request[at])) continue;
    if (characters++ == kLongestSearched) {
      return std::string(request.substr(0, endOfWholeWords(request, at)));
    }
  }
  return std::string(request);
}

}  // namespace mivora::SearchedRequest
