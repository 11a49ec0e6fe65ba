#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace mivora {

// An output stream whose every line becomes a failure of `component` noted in the shared
// failure report, for a service that tells its failures to a stream it is handed (the hot
// key). A line is noted once it ends and the stream is flushed (`std::endl`). One writer at a
// time.
class FailureReportStream : public std::ostream {
 public:
  explicit FailureReportStream(std::string component);
  FailureReportStream(const FailureReportStream&) = delete;
  FailureReportStream& operator=(const FailureReportStream&) = delete;

 private:
  class LineBuffer : public std::stringbuf {
   public:
    explicit LineBuffer(std::string component) : component_(std::move(component)) {}

   protected:
    int sync() override;

   private:
    std::string component_;
  };

  LineBuffer buffer_;
};

}  // namespace mivora
