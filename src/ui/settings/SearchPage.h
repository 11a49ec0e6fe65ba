#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "core/shell/settings/SearchPageModel.h"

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
  SearchPage(SearchPageModel::Services services, QWidget* parent = nullptr);
  ~SearchPage() override;

  SearchPageModel& model() const { return *model_; }
  // Opens the group of never-read patterns (screenshots).
  void openPatterns();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void localAISection();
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
  std::unique_ptr<SettingsForm> form_;
  bool rendering_ = false;
  bool patternsOpen_ = false;
  // Held by pointer: without a meta-object of its own, findChild would mistake any widget for it.
  QPointer<AdvancedGroup> patternsGroup_;
};

}  // namespace mivora
