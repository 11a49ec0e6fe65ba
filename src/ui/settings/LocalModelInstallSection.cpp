#include "ui/settings/LocalModelInstallSection.h"

#include <QCheckBox>
#include <QPointer>
#include <QVBoxLayout>

#include "core/shell/settings/LocalModelInstallSectionModel.h"
#include "core/shell/settings/LocalModelInstallTexts.h"
#include "ui/settings/LocalModelInstallRowView.h"

namespace mivora {

LocalModelInstallSection::LocalModelInstallSection(
    std::shared_ptr<LocalModelInstallSectionModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 4, 12, 6);
  // The page draws a new view of the same state at each of its drawings: the newest one is
  // told, an old one that went is not.
  QPointer<LocalModelInstallSection> view(this);
  model_->setOnChange([view] {
    if (view) view->render();
  });
  render();
}

LocalModelInstallSection::~LocalModelInstallSection() = default;

void LocalModelInstallSection::render() {
  // The old drawing may be running the click that changed the phase: it goes afterwards.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  const auto row = model_->row();
  layout->addWidget(new LocalModelInstallRowView(
      row, LocalModelInstallRowView::Style::settings,
      [model = model_](LocalModelInstallRow::Action action) { model->perform(action); },
      content_));
  if (row.showsLargerModelSwitch) {
    const auto& title = LocalModelInstallTexts::kLargerModelInSettings;
    auto* larger = new QCheckBox(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                                 content_);
    larger->setObjectName(QStringLiteral("largerModel"));
    QFont caption = larger->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.88);
    larger->setFont(caption);
    larger->setChecked(model_->prefersStandardModel());
    connect(larger, &QCheckBox::toggled, this, [this](bool on) {
      QMetaObject::invokeMethod(
          this, [model = model_, on] { model->setPrefersStandardModel(on); }, Qt::QueuedConnection);
    });
    layout->addWidget(larger);
  }
  static_cast<QVBoxLayout*>(this->layout())->addWidget(content_);
}

}  // namespace mivora
