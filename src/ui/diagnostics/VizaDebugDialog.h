#pragma once

#include <QDialog>
#include <memory>

#include "core/shell/VizaDebugPanelModel.h"

class QVBoxLayout;

namespace mivora {

class MainLoop;

// The reranker's debug panel: the model's state and the worker's, the program's memory, the
// reranker's latencies and counters, and buttons to unload the model, clear the caches and
// refresh. Refreshes each time it is shown. Nothing in the program opens it. Main thread.
class VizaDebugDialog : public QDialog {
 public:
  VizaDebugDialog(VizaDebugPanelModel::Sources sources, MainLoop& mainLoop,
                  BackgroundRunner runInBackground, QWidget* parent = nullptr);
  ~VizaDebugDialog() override;

  VizaDebugPanelModel& model() { return *model_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();

  QWidget* page_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  std::unique_ptr<VizaDebugPanelModel> model_;
};

}  // namespace mivora
