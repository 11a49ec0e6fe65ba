#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/linux/ProcessProgress.h"

// What a process is doing and the processor time it has had, read from its stat record: the
// command name may hold spaces and ")", and user and system time add up.
namespace mivora {
namespace {

using State = ProcessProgress::State;
using std::chrono::milliseconds;

TEST(ProcessProgress, readsTheStateAndTheProcessorTimeOfAStatRecord) {
  struct Case {
    std::string record;
    std::optional<State> state;  // none: not a record
    milliseconds processorTime{0};
  };
  const std::string fields = " 1 4242 4242 0 -1 4194560 1024 0 0 0 ";
  const Case cases[] = {
      {"4242 (orvanta-documen) R" + fields + "150 25 0 0 39 19 1 0 99\n", State::running,
       milliseconds(1750)},
      {"4242 (a) b) c) S" + fields + "3 4 0 0 20 0 1 0 99\n", State::waiting, milliseconds(70)},
      {"4242 (reader) D" + fields + "0 0 0 0 20 0 1 0 99", State::waiting, milliseconds(0)},
      {"4242 (reader) T" + fields + "7 0 0 0 20 0 1 0 99", State::stopped, milliseconds(70)},
      {"4242 (reader) Z" + fields + "7 1 0 0 20 0 1 0 99", State::ended, milliseconds(80)},
      {"4242 (reader) Q" + fields + "7 1 0 0 20 0 1 0 99", std::nullopt},
      {"4242 (reader) R 1 2 3", std::nullopt},
      {"4242 reader R" + fields + "7 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const std::optional<ProcessProgress> progress = ProcessProgress::parse(c.record, 100);
    ASSERT_EQ(progress.has_value(), c.state.has_value());
    if (!progress) continue;
    EXPECT_EQ(progress->state, *c.state);
    EXPECT_EQ(progress->processorTime, c.processorTime);
  }
}

TEST(ProcessProgress, readsThisProcessAndNothingForOneThatIsGone) {
  const std::optional<ProcessProgress> self = ProcessProgress::of(getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->state, State::running);
  EXPECT_FALSE(ProcessProgress::of(0));
}

}  // namespace
}  // namespace mivora
