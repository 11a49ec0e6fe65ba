#pragma once

#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;

namespace mivora {

class FormSection;
class GeneralPageModel;
struct SettingsPageContext;

// The General page: the hot key, launch at login, the launcher switches and About. Every
// control writes its setting at once through the page's model and shows what it stored.
class GeneralPage : public QWidget {
 public:
  explicit GeneralPage(const SettingsPageContext& context, QWidget* parent = nullptr);
  ~GeneralPage() override;

  GeneralPageModel& model() { return *model_; }
  QComboBox* hotkeyPicker() const { return hotkeyPicker_; }
  // The switch of a row by its title ("Launch Orvanta at login", …); null for none.
  QCheckBox* settingSwitch(const QString& title) const;
  // The footnote of the first section: why the last change did not take; empty when it did.
  QString notice() const;

  static constexpr int kPickerWidth = 240;

 private:
  QCheckBox* addSwitch(FormSection& section, const QString& title, bool (GeneralPageModel::*read)() const,
                       void (GeneralPageModel::*write)(bool));
  void showModel();

  std::unique_ptr<GeneralPageModel> model_;
  QComboBox* hotkeyPicker_ = nullptr;
  FormSection* hotkeySection_ = nullptr;
  std::vector<std::pair<QCheckBox*, bool (GeneralPageModel::*)() const>> switches_;
};

}  // namespace mivora
