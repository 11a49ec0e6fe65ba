#include "core/runtime/FailureReportStream.h"

#include <string_view>
#include <utility>

#include "core/runtime/FailureReport.h"

namespace mivora {

FailureReportStream::FailureReportStream(std::string component)
    : std::ostream(nullptr), buffer_(std::move(component)) {
  rdbuf(&buffer_);
}

int FailureReportStream::LineBuffer::sync() {
  const std::string written = str();
  std::string_view left = written;
  for (std::size_t end = left.find('\n'); end != std::string_view::npos; end = left.find('\n')) {
    if (end > 0) FailureReport::shared().note(component_, left.substr(0, end));
    left.remove_prefix(end + 1);
  }
  str(std::string(left));  // an unended line waits for its end
  return 0;
}

}  // namespace mivora
