#include "platform/qt/QtSingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace mivora {
namespace {

using Message = QtSingleInstance::Message;

std::filesystem::path socketIn(const char* name) {
  return std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / name;
}

void processEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(QtSingleInstanceTest, ALaterStartHandsItsRequestToTheRunningInstance) {
  const auto path = socketIn("single-instance-test.sock");
  QtSingleInstance first(path);
  EXPECT_FALSE(first.forward(Message::present));  // nobody runs yet
  std::vector<Message> received;
  ASSERT_TRUE(first.listen([&received](Message message) { received.push_back(message); }));

  QtSingleInstance second(path);
  EXPECT_TRUE(second.forward(Message::toggle));
  EXPECT_TRUE(second.forward(Message::present));
  processEventsUntil([&received] { return received.size() == 2; });
  EXPECT_EQ(received, (std::vector<Message>{Message::toggle, Message::present}));
}

TEST(QtSingleInstanceTest, ASocketLeftByAnInstanceThatEndedIsReplaced) {
  const auto path = socketIn("stale-instance.sock");
  std::ofstream(path) << "";
  QtSingleInstance instance(path);
  EXPECT_FALSE(instance.forward(Message::present));
  EXPECT_TRUE(instance.listen([](Message) {}));
}

TEST(QtSingleInstanceTest, DifferentDataFoldersNeverShareASocket) {
  const auto first = QtSingleInstance::socketPathFor("/tmp/home-a/.local/share/Mivora");
  const auto second = QtSingleInstance::socketPathFor("/tmp/home-b/.local/share/Mivora");
  EXPECT_NE(first, second);
  EXPECT_EQ(first, QtSingleInstance::socketPathFor("/tmp/home-a/.local/share/Mivora/"));
  EXPECT_EQ(first.parent_path(), std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")));
  EXPECT_EQ(first.extension(), ".sock");
}

TEST(QtSingleInstanceTest, OnlyKnownRequestsAreUnderstood) {
  EXPECT_EQ(QtSingleInstance::messageFrom("toggle"), Message::toggle);
  EXPECT_EQ(QtSingleInstance::messageFrom("present"), Message::present);
  EXPECT_FALSE(QtSingleInstance::messageFrom("quit"));
  EXPECT_FALSE(QtSingleInstance::messageFrom(""));
}

}  // namespace
}  // namespace mivora
