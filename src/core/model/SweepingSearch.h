#pragma once

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <string_view>

#include "core/model/SecretCheckWork.h"

namespace mivora {

// The search of one text for the next byte of a set, asked at rising positions, as the secret
// checks ask it once for each address, parameter or setting: what one answer passed over is
// not read again by the next, so questions sweeping over the whole text read each byte about
// once, where a search afresh for each would read the rest of the text each time. An answer
// never looks past the limit it is given. Each stretch read is counted (`SecretCheckWork`).
class SweepingSearch {
 public:
  SweepingSearch(std::string_view text, std::string_view bytes) : text_(text) {
    for (const char byte : bytes) wanted_.set(static_cast<unsigned char>(byte));
  }

  // The first position in [from, limit) that holds one of the bytes, or `limit` when none
  // does (the text's end when it is nearer).
  std::size_t next(std::size_t from, std::size_t limit) {
    limit = std::min(limit, text_.size());
    if (from >= limit) return limit;
    if (from < clearFrom_ || from > clearTo_) {
      clearFrom_ = from;
      clearTo_ = from;
      found_ = false;
    }
    if (!found_ && clearTo_ < limit) {
      std::size_t at = clearTo_;
      while (at < limit && !wanted_[static_cast<unsigned char>(text_[at])]) ++at;
      found_ = at < limit;
      SecretCheckWork::examined(at - clearTo_ + (found_ ? 1 : 0));
      clearTo_ = at;
    }
    return std::min(clearTo_, limit);
  }

 private:
  std::string_view text_;
  std::bitset<256> wanted_;
  // No wanted byte lies in [clearFrom_, clearTo_); text_[clearTo_] is one when `found_`.
  std::size_t clearFrom_ = 0;
  std::size_t clearTo_ = 0;
  bool found_ = false;
};

}  // namespace mivora
