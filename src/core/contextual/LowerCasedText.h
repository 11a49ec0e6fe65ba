#pragma once

#include <string>
#include <string_view>

namespace mivora {

// A text searched for lower-case parts as if it were lower-cased whole (`text::lowercased`),
// without copying it when it is plain ASCII, as captured screen text mostly is. The viewed text
// must outlive it.
class LowerCasedText {
 public:
  explicit LowerCasedText(std::string_view text);
  LowerCasedText(const LowerCasedText&) = delete;
  LowerCasedText& operator=(const LowerCasedText&) = delete;

  bool empty() const { return view_.empty(); }
  // Whether the lower-cased text contains the (lower-case) part; an empty part always is.
  bool contains(std::string_view loweredPart) const;
  // The lower-cased text.
  std::string str() const;

 private:
  bool ascii_;
  std::string_view view_;  // the original when ASCII, else `lowered_`
  std::string lowered_;
};

}  // namespace mivora
