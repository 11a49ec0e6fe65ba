#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "core/shell/settings/LocalModelInstallSectionModel.h"
#include "core/shell/settings/SearchPageModel.h"
#include "core/shell/settings/SettingsPage.h"

namespace mivora {

class AdvancedGroup;
class SettingsForm;
struct SettingsPageContext;

// The Search page: Local AI, the sources, the context memory, the folders searched and left
// out, and the file index with the names whose contents are never read. Every control writes
// its setting at once; the page draws itself again whenever its model changes.
class SearchPage : public QWidget {
 public:
  explicit SearchPage(const SettingsPageContext& context, QWidget* parent = nullptr);
  // `localModelInstall` gives what each new install view acts on; empty: no install view.
  SearchPage(SearchPageModel::Services services, QWidget* parent = nullptr,
             std::function<LocalModelInstallSectionModel::Services()> localModelInstall = {});
  ~SearchPage() override;

  SearchPageModel& model() const { return *model_; }
  // The install view's state while it is shown, else null.
  LocalModelInstallSectionModel* localModelInstall() const { return localModelInstallModel_.get(); }
  // Opens the group of never-read patterns (screenshots).
  void openPatterns();
  // Scrolls to the section (a request for a place on this page).
  void showSection(SettingsSection section);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void localAISection();
  void localModelInstallView(bool shown);
  void sourcesSection();
  void contextSection();
  void folderSection(SearchPageModel::FolderList list, const QString& header,
                     const QString& footnote);
  void indexSection();
  QWidget* patternsContent();
  void hint(SystemPermission permission);
  void failureFootnote(SearchPageModel::Section section);
  void addFolder(SearchPageModel::FolderList list);

  std::shared_ptr<SearchPageModel> model_;
  std::function<LocalModelInstallSectionModel::Services()> localModelInstall_;
  // The install view's state while the Local AI switch is on; a new one each time it is turned on.
  std::shared_ptr<LocalModelInstallSectionModel> localModelInstallModel_;
  std::unique_ptr<SettingsForm> form_;
  bool rendering_ = false;
  bool patternsOpen_ = false;
  // Held by pointer: without a meta-object of its own, findChild would mistake any widget for it.
  QPointer<AdvancedGroup> patternsGroup_;
};

}  // namespace mivora
