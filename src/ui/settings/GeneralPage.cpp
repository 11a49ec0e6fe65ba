#include "ui/settings/GeneralPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/model/KeyHint.h"
#include "core/shell/settings/GeneralPageModel.h"
#include "ui/components/FootnoteText.h"
#include "ui/components/FormSection.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/settings/SettingsPageContext.h"

namespace mivora {

namespace {
constexpr double kHeadlinePx = 13;
constexpr double kCaptionPx = 11;

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<int>(value.size())); }

const QString kLauncherFootnote =
    "When enabled, selecting a clipboard history item pastes it immediately into the active "
    "window. Learning remembers which result you picked for a search and ranks it higher next "
    "time.";
const QString kTagline =
    "One place to find files, apps, windows and clipboard items. Almost everything happens on "
    "this computer.";
}  // namespace

GeneralPage::GeneralPage(const SettingsPageContext& context, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<GeneralPageModel>(context.settings, context.shortcuts)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new FormPage(this);
  layout->addWidget(page);

  hotkeySection_ = new FormSection("Orvanta");
  hotkeyPicker_ = new QComboBox;
  hotkeyPicker_->setFixedWidth(kPickerWidth);
  hotkeyPicker_->setAccessibleName("Open Orvanta");
  for (const auto& choice : GeneralPageModel::hotkeyChoices()) {
    hotkeyPicker_->addItem(text(choice.label), text(choice.tag));
  }
  connect(hotkeyPicker_, &QComboBox::activated, this, [this](int index) {
    model_->applyHotkey(hotkeyPicker_->itemData(index).toString().toStdString());
  });
  hotkeySection_->addRow("Open Orvanta", hotkeyPicker_);
  addSwitch(*hotkeySection_, "Launch Orvanta at login", &GeneralPageModel::launchAtLogin,
            &GeneralPageModel::setLaunchAtLogin);
  page->addSection(hotkeySection_);

  auto* launcher = new FormSection("Launcher");
  addSwitch(*launcher, "Show the preview pane (" + text(KeyHint::kCommandY) + ")",
            &GeneralPageModel::previewPane, &GeneralPageModel::setPreviewPane);
  addSwitch(*launcher, "Automatically paste selected clipboard items",
            &GeneralPageModel::autoPasteClipboard, &GeneralPageModel::setAutoPasteClipboard);
  addSwitch(*launcher, "Show suggestions when Orvanta opens", &GeneralPageModel::showSuggestions,
            &GeneralPageModel::setShowSuggestions);
  addSwitch(*launcher, "Learn from my choices", &GeneralPageModel::learnFromChoices,
            &GeneralPageModel::setLearnFromChoices);
  launcher->setFootnote(kLauncherFootnote);
  page->addSection(launcher);

  auto* about = new FormSection("About");
  auto* block = new QWidget;
  auto* lines = new QVBoxLayout(block);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  auto* version = new QLabel(QString::fromStdString(GeneralPageModel::versionLine()), block);
  version->setFont(LauncherStyle::font(kHeadlinePx, QFont::DemiBold));
  lines->addWidget(version);
  auto* tagline = new FootnoteText(kTagline, block);
  tagline->setFont(LauncherStyle::font(kCaptionPx));
  lines->addWidget(tagline);
  about->addWidget(block);
  page->addSection(about);
  page->finish();

  model_->setOnChange([this] { showModel(); });
  showModel();
}

GeneralPage::~GeneralPage() { model_->setOnChange({}); }

QCheckBox* GeneralPage::addSwitch(FormSection& section, const QString& title,
                                  bool (GeneralPageModel::*read)() const,
                                  void (GeneralPageModel::*write)(bool)) {
  auto* box = makeSettingSwitch((*model_.*read)());
  box->setAccessibleName(title);
  connect(box, &QCheckBox::toggled, this, [this, write](bool on) { (*model_.*write)(on); });
  section.addRow(title, box);
  switches_.emplace_back(box, read);
  return box;
}

QCheckBox* GeneralPage::settingSwitch(const QString& title) const {
  for (const auto& [box, read] : switches_) {
    if (box->accessibleName() == title) return box;
  }
  return nullptr;
}

QString GeneralPage::notice() const {
  return hotkeySection_->footnote() ? hotkeySection_->footnote()->text() : QString();
}

void GeneralPage::showModel() {
  {
    const QSignalBlocker quiet(hotkeyPicker_);
    const int index = hotkeyPicker_->findData(QString::fromStdString(model_->hotkey()));
    if (index >= 0) {
      hotkeyPicker_->setCurrentIndex(index);
    } else {
      // A tag written elsewhere that the picker does not offer: shown as it stands for.
      hotkeyPicker_->addItem(QString::fromStdString(GeneralPageModel::hotkeyLabel(model_->hotkey())),
                             QString::fromStdString(model_->hotkey()));
      hotkeyPicker_->setCurrentIndex(hotkeyPicker_->count() - 1);
    }
  }
  for (const auto& [box, read] : switches_) {
    const QSignalBlocker quiet(box);
    box->setChecked((*model_.*read)());
  }
  const auto footnote = model_->notice() ? model_->notice() : model_->hotkeyProblem();
  hotkeySection_->setFootnote(footnote ? QString::fromStdString(*footnote) : QString());
}

}  // namespace mivora
