#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "core/runtime/Fatal.h"
#include "core/runtime/ThreadPool.h"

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

// Static destructors run on a pool worker would join that worker from itself and abort; the
// program's handler must end the process with its own status instead. The main thread waits
// for ever, as a caller of that worker might.
TEST(FatalDeathTest, theProgramsHandlerEndsTheProcessFromAPoolWorker) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setFatalHandler(endingProcessHandler("orvanta"));
        ThreadPool::shared().submit([] { fatal("the record store cannot be opened"); });
        std::promise<void>().get_future().wait();
      },
      testing::ExitedWithCode(EXIT_FAILURE), "orvanta: the record store cannot be opened");
}

}  // namespace
}  // namespace mivora
