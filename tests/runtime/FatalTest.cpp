#include <gtest/gtest.h>

#include "core/runtime/Fatal.h"

namespace mivora {
namespace {

TEST(Fatal, throwsWithTheMessageWhenNoHandlerEnds) {
  try {
    fatal("lexicon/query-words.json is missing or invalid");
    FAIL() << "fatal returned";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "lexicon/query-words.json is missing or invalid");
  }
}

TEST(Fatal, theInstalledHandlerHearsTheMessageFirst) {
  std::string heard;
  const auto previous = setFatalHandler([&heard](const std::string& message) { heard = message; });
  EXPECT_THROW(fatal("unable to find bundle named Mivora_Mivora"), FatalError);
  setFatalHandler(previous);
  EXPECT_EQ(heard, "unable to find bundle named Mivora_Mivora");
}

}  // namespace
}  // namespace mivora
