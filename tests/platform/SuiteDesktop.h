#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Openbox.h"
#include "ScopedEnvironment.h"
#include "XvfbServer.h"

namespace mivora::platformtest {

// A private X server with openbox on it, for the cases of one test suite: started by its
// SetUpTestSuite and stopped by its TearDownTestSuite, so that each case pays neither start.
// Each case sets DISPLAY to `display()` and leaves no window of its own behind.
class SuiteDesktop {
 public:
  // Xvfb with these further arguments, then openbox on it; `failure()` says which did not start.
  explicit SuiteDesktop(const std::vector<std::string>& xvfbArguments = {})
      : server_(XvfbServer::start(xvfbArguments)) {
    if (!server_) {
      failure_ = "Xvfb did not start";
      return;
    }
    const ScopedEnvironment display("DISPLAY", server_->display().c_str());
    openbox_ = startOpenbox();
    if (!openbox_) failure_ = "openbox did not start";
  }
  SuiteDesktop(const SuiteDesktop&) = delete;
  SuiteDesktop& operator=(const SuiteDesktop&) = delete;

  // Empty once both run.
  const std::string& failure() const { return failure_; }
  std::string display() const { return server_ ? server_->display() : std::string(); }

 private:
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<BackgroundProgram> openbox_;
  std::string failure_;
};

}  // namespace mivora::platformtest
