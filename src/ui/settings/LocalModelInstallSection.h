#pragma once

#include <QWidget>

#include <memory>

namespace mivora {

class LocalModelInstallSectionModel;

// The install view of the Search page's Local AI section: the state of Local AI as one row
// with what can be done about it, and, while nothing is downloaded, the switch that picks the
// larger model. It draws itself again whenever the install's phase changes and checks the
// installation when it is made.
class LocalModelInstallSection : public QWidget {
 public:
  explicit LocalModelInstallSection(std::shared_ptr<LocalModelInstallSectionModel> model,
                                    QWidget* parent = nullptr);
  ~LocalModelInstallSection() override;

  LocalModelInstallSectionModel& model() const { return *model_; }

 private:
  void render();

  std::shared_ptr<LocalModelInstallSectionModel> model_;
  QWidget* content_ = nullptr;
};

}  // namespace mivora
