#include "core/shell/settings/LocalModelInstallFlow.h"

namespace mivora {
namespace {

class UnsupportedFlow final : public LocalModelInstallFlow {
 public:
  const Phase& phase() const override { return phase_; }
  void setOnChange(std::function<void()>) override {}
  void refresh(const VizaModelConfiguration&) override {}
  void run(const VizaModelConfiguration&, bool) override {}
  void cancelInstall() override {}

 private:
  Phase phase_ = Phase::of(Phase::Kind::unsupported);
};

}  // namespace

std::shared_ptr<LocalModelInstallFlow> LocalModelInstallFlow::unsupported() {
  return std::make_shared<UnsupportedFlow>();
}

}  // namespace mivora
