#include "platform/qt/QtMainLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <thread>
#include <vector>

namespace mivora {
namespace {

class QtMainLoopTest : public ::testing::Test {
 protected:
  void runUntilQuit() {
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(1); });
    ASSERT_EQ(QCoreApplication::exec(), 0) << "the loop did not finish in time";
  }

  int argc = 1;
  char name[8] = "tests";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  QtMainLoop loop;
};

TEST_F(QtMainLoopTest, tasksPostedFromAnotherThreadRunOnTheMainThreadInOrder) {
  std::vector<int> order;
  const auto mainThread = std::this_thread::get_id();
  bool ranOnMainThread = true;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      loop.post([&, i] {
        ranOnMainThread = ranOnMainThread && std::this_thread::get_id() == mainThread;
        order.push_back(i);
      });
    }
    loop.postAfter(std::chrono::milliseconds(20), [] { QCoreApplication::exit(0); });
  });
  runUntilQuit();
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(ranOnMainThread);
}

TEST_F(QtMainLoopTest, repeatingTimerRunsUntilCancelled) {
  int ticks = 0;
  MainLoop::TimerId id = 0;
  id = loop.startRepeatingTimer(std::chrono::milliseconds(1), [&] {
    if (++ticks == 3) {
      loop.cancelTimer(id);
      loop.postAfter(std::chrono::milliseconds(30), [] { QCoreApplication::exit(0); });
    }
  });
  runUntilQuit();
  EXPECT_EQ(ticks, 3);
  loop.cancelTimer(id);  // a stopped id is ignored
}

}  // namespace
}  // namespace mivora
