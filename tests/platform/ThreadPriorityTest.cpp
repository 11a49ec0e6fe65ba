#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "platform/ThreadPriority.h"

namespace mivora {
namespace {

struct Priority {
  int policy = -1;
  int nice = 0;
};

Priority currentPriority() {
  Priority priority;
  sched_param parameters{};
  pthread_getschedparam(pthread_self(), &priority.policy, &parameters);
  priority.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return priority;
}

TEST(ThreadPriority, lowersOnlyTheCallingThread) {
  Priority before;
  Priority lowered;
  std::thread([&] {
    before = currentPriority();
    threadpriority::lowerCurrentThread();
    lowered = currentPriority();
  }).join();
  const Priority caller = currentPriority();

  EXPECT_EQ(lowered.policy, SCHED_BATCH);
  EXPECT_EQ(lowered.nice, std::min(before.nice + threadpriority::kBackgroundNiceIncrement, 19));
  EXPECT_EQ(caller.policy, before.policy);
  EXPECT_EQ(caller.nice, before.nice);
}

}  // namespace
}  // namespace mivora
