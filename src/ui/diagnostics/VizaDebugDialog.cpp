#include "ui/diagnostics/VizaDebugDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/FormSection.h"

namespace mivora {

VizaDebugDialog::VizaDebugDialog(VizaDebugPanelModel::Sources sources, MainLoop& mainLoop,
                                 BackgroundRunner runInBackground, QWidget* parent)
    : QDialog(parent), layout_(new QVBoxLayout(this)) {
  setWindowTitle("Local AI Debug");
  setObjectName("vizaDebugDialog");
  layout_->setContentsMargins(0, 0, 0, 0);
  model_ = std::make_unique<VizaDebugPanelModel>(std::move(sources), mainLoop,
                                                 std::move(runInBackground),
                                                 [this] { rebuild(); });
  rebuild();
}

VizaDebugDialog::~VizaDebugDialog() = default;

void VizaDebugDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  model_->refresh();
}

void VizaDebugDialog::rebuild() {
  // The figures are few; the page is built anew rather than patched.
  auto* page = new FormPage(this);
  for (const VizaDebugPanelModel::Section& section : model_->sections()) {
    auto* form = new FormSection(QString::fromStdString(section.title), page);
    for (const VizaDebugPanelModel::Row& row : section.rows) {
      auto* value = new QLabel(QString::fromStdString(row.value));
      value->setObjectName(QString::fromStdString(row.label));
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      form->addRow(QString::fromStdString(row.label), value);
    }
    for (const std::string& title : section.buttons) {
      auto* button = new QPushButton(QString::fromStdString(title));
      button->setObjectName(QString::fromStdString(title));
      if (title == VizaDebugPanelModel::kUnloadButton) {
        connect(button, &QPushButton::clicked, this, [this] { model_->forceUnload(); });
      } else if (title == VizaDebugPanelModel::kClearCachesButton) {
        connect(button, &QPushButton::clicked, this, [this] { model_->clearCaches(); });
      } else {
        connect(button, &QPushButton::clicked, this, [this] { model_->refresh(); });
      }
      form->addWidget(button);
    }
    page->addSection(form);
  }
  page->finish();
  if (page_) {
    layout_->removeWidget(page_);
    page_->deleteLater();
  }
  page_ = page;
  layout_->addWidget(page_);
}

}  // namespace mivora
