#include "localai/LoopbackServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace mivora::localaitest {
namespace {

constexpr std::size_t kDripBytes = 64 * 1024;

}  // namespace

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    answer(request.path, &response);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the server runs would be lost, and the thread never end.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  thread_.join();
}

void LoopbackServer::serve(const std::string& path, std::string body, Fault fault) {
  std::lock_guard lock(mutex_);
  entries_[path] = std::make_shared<const Entry>(Entry{std::move(body), std::move(fault)});
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::answer(const std::string& path, void* opaque) {
  auto& response = *static_cast<httplib::Response*>(opaque);
  std::shared_ptr<const Entry> entry;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(path);
    if (const auto found = entries_.find(path); found != entries_.end()) entry = found->second;
  }
  if (!entry) {
    response.status = 404;
    response.set_content("not found", "text/plain");
    return;
  }
  if (entry->fault.status) {
    response.status = *entry->fault.status;
    response.set_content("an error page", "text/html");
    return;
  }
  const auto& fault = entry->fault;
  if (fault.wrongBody) {
    response.set_content(*fault.wrongBody, "application/octet-stream");
  } else if (fault.drip || fault.truncateAfter || fault.stallAfter) {
    sendSlowly(entry, &response);
  } else {
    response.set_content(entry->body, "application/octet-stream");
  }
}

// The body piece by piece through a provider, which can stop early (truncation) or wait for
// the server's end (a stall).
void LoopbackServer::sendSlowly(std::shared_ptr<const Entry> entry, void* opaque) {
  auto& response = *static_cast<httplib::Response*>(opaque);
  const std::size_t pieceBytes = entry->fault.drip ? kDripBytes : entry->body.size();
  response.set_content_provider(
      entry->body.size(), "application/octet-stream",
      [this, entry, pieceBytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        const auto& fault = entry->fault;
        std::size_t end = std::min(entry->body.size(), offset + std::max<std::size_t>(pieceBytes, 1));
        if (fault.truncateAfter && offset >= *fault.truncateAfter) return false;
        if (fault.stallAfter && offset >= *fault.stallAfter) return waitUntilStopped();
        if (fault.truncateAfter) end = std::min(end, *fault.truncateAfter);
        if (fault.stallAfter) end = std::min(end, *fault.stallAfter);
        return sink.write(entry->body.data() + offset, end - offset);
      });
}

bool LoopbackServer::waitUntilStopped() {
  std::unique_lock lock(mutex_);
  stopped_.wait(lock, [this] { return stopping_; });
  return false;
}

}  // namespace mivora::localaitest
