#include "core/sources/ClipboardSampleRequester.h"

namespace mivora {
namespace {

class NoSampleRequester final : public ClipboardSampleRequester {
 public:
  void sample(const std::string&, const std::optional<std::string>&) override {}
};

}  // namespace

std::shared_ptr<ClipboardSampleRequester> ClipboardSampleRequester::standIn() {
  return std::make_shared<NoSampleRequester>();
}

}  // namespace mivora
