#include "platform/qt/QtTerminationSignal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <utility>

namespace mivora {
namespace {

constexpr std::array<int, 2> kEndingSignals = {SIGTERM, SIGINT};

// Written by the handler, read by the event loop: the one thing a handler may safely do.
int gWriteEnd = -1;

void onEndingSignal(int signalNumber) {
  // The next one takes the default action, should the event loop not answer.
  std::signal(signalNumber, SIG_DFL);
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(gWriteEnd, &byte, 1);
}

}  // namespace

class QtTerminationSignal::Notifier {
 public:
  Notifier(int readEnd, std::function<void()> onRequest)
      : readEnd_(readEnd), socket_(readEnd, QSocketNotifier::Read) {
    QObject::connect(&socket_, &QSocketNotifier::activated, &socket_,
                     [this, onRequest = std::move(onRequest)] {
                       socket_.setEnabled(false);
                       onRequest();
                     });
  }
  ~Notifier() { ::close(readEnd_); }
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

 private:
  int readEnd_;
  QSocketNotifier socket_;
};

QtTerminationSignal::QtTerminationSignal(std::function<void()> onRequest) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
  gWriteEnd = ends[1];
  notifier_ = std::make_unique<Notifier>(ends[0], std::move(onRequest));
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : kEndingSignals) sigaction(signalNumber, &action, nullptr);
}

QtTerminationSignal::~QtTerminationSignal() {
  if (!notifier_) return;
  for (const int signalNumber : kEndingSignals) std::signal(signalNumber, SIG_DFL);
  notifier_.reset();
  ::close(std::exchange(gWriteEnd, -1));
}

}  // namespace mivora
