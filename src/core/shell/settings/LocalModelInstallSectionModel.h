#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/shell/settings/LocalModelInstallRow.h"

namespace mivora {

class FileRevealer;
class UserSettings;
class LocalModelInstallFlow;
struct VizaModelConfiguration;

// The install view of the Search page without its widgets: the state of Local AI as one row
// and what its buttons do. It keeps nothing but its install flow, made with the view and
// checked again when the view comes on screen. Main thread.
class LocalModelInstallSectionModel {
 public:
  struct Services {
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<LocalModelInstallFlow> install;
    // Deletes the configuration's model files; a failure is ignored.
    std::function<void(const VizaModelConfiguration&)> removeModel;
    // Recomputes the launcher's Local AI health; returns at once.
    std::function<void()> refreshHealth;
    // The worker's log, and what shows it in the file manager.
    std::filesystem::path workerLog;
    std::shared_ptr<FileRevealer> revealer;
  };

  explicit LocalModelInstallSectionModel(Services services);
  ~LocalModelInstallSectionModel();
  LocalModelInstallSectionModel(const LocalModelInstallSectionModel&) = delete;
  LocalModelInstallSectionModel& operator=(const LocalModelInstallSectionModel&) = delete;

  // Told after every change of the phase.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // The view came on screen: the preferred model is checked.
  void appeared();

  LocalModelInstallRow row() const;
  bool prefersStandardModel() const;
  // The larger-model switch: stored, then that model is checked (no download starts).
  void setPrefersStandardModel(bool standard);
  void perform(LocalModelInstallRow::Action action);

 private:
  VizaModelConfiguration configuration() const;
  void remove();

  Services services_;
  std::function<void()> onChange_;
};

}  // namespace mivora
