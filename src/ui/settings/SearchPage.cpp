#include "ui/settings/SearchPage.h"

#include <QDateTime>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/runtime/MainLoop.h"
#include "core/shell/settings/PrivacyPageModel.h"
#include "platform/Paths.h"
#include "ui/components/ActionRow.h"
#include "ui/components/AdvancedGroup.h"
#include "ui/components/FootnoteText.h"
#include "ui/launcher/FolderChooser.h"
#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/SymbolIcons.h"
#include "ui/settings/LocalModelInstallSection.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsPageContext.h"

namespace mivora {
namespace {

using FolderList = SearchPageModel::FolderList;
using Section = SearchPageModel::Section;

QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string groupedNumber(std::int64_t value) {
  return QLocale().toString(static_cast<qlonglong>(value)).toStdString();
}

std::string localDate(Date date) {
  const auto when = QDateTime::fromMSecsSinceEpoch(
      static_cast<qint64>(secondsSince1970(date) * 1000.0));
  return QLocale().toString(when, QLocale::ShortFormat).toStdString();
}

const QString kSourcesHeader = QStringLiteral("Where Orvanta looks");
const QString kContextHeader = QStringLiteral("Contextual search");

// How often the on-screen text status is read again while the page is shown.
constexpr int kVisualStatusPollMs = 1000;

const QString kLocalAIFootnote =
    "Both run entirely on this computer. Local AI settles close calls between files and is "
    "downloaded once, checksum-verified. Nothing you search for ever leaves your computer. "
    "When Local AI is off or not working, built-in ranking is used and Orvanta tells you.";
const QString kContextFootnote =
    "On-screen text is turned on separately and needs an X display. It reads the text of the "
    "window in front (never Orvanta's own) in memory: at once when another window comes to the "
    "front, and every 3 seconds while the window's content changes. Only the recognised text "
    "is kept; the picture is discarded at once. It pauses while the screen is locked, in "
    "power saver mode, during screen sharing, for private windows and for excluded "
    "applications and sites. "
    "On-screen text never leaves this computer.";
const QString kActivityFootnote =
    "Optional activity recording keeps application names, window titles and the documents "
    "they have open for seven days, with hourly cleanup and an 8 MB storage cap. It checks "
    "every 10 seconds and records changes or a one-minute heartbeat. Turning it off deletes "
    "this history. Documents come from the files an application holds open and the "
    "desktop's list of recently used files; browser page titles and addresses are recorded, "
    "terminal output is not.";
const QString kIndexFootnote =
    "To search inside PDFs, documents and screenshots, Orvanta keeps the text it extracts in a "
    "private file on this computer (owner-only, not backed up). Clearing it deletes that text.";
const QString kPatternsFootnote =
    "Matching files stay searchable by name, but Orvanta never reads, stores or previews their "
    "contents. The defaults cover .env files, keys, certificates and password vaults.";

SearchPageModel::Services pageServices(const SettingsPageContext& context) {
  auto services = context.searchServices();
  // Through the main loop's own queue, whose lock the race checker sees (Qt's event queue is
  // locked inside Qt).
  services.toMain = [loop = context.mainLoop](std::function<void()> step) {
    loop->post(std::move(step));
  };
  if (context.settings) services.settings = context.settings;
  if (context.localAI) services.localAI = context.localAI;
  if (context.visualStatus) services.visualStatus = context.visualStatus;
  return services;
}

}  // namespace

SearchPage::SearchPage(const SettingsPageContext& context, QWidget* parent)
    : SearchPage(pageServices(context), parent, context.localModelInstall) {}

SearchPage::SearchPage(SearchPageModel::Services services, QWidget* parent,
                       std::function<LocalModelInstallSectionModel::Services()> localModelInstall)
    : QWidget(parent),
      model_(SearchPageModel::make(std::move(services))),
      localModelInstall_(std::move(localModelInstall)) {
  form_ = std::make_unique<SettingsForm>(this);
  model_->setOnChange([this] { render(); });
  render();
  model_->appeared();
  auto* statusPoll = new QTimer(this);
  statusPoll->setInterval(kVisualStatusPollMs);
  connect(statusPoll, &QTimer::timeout, this, [this] { model_->refreshVisualStatus(); });
  statusPoll->start();
}

SearchPage::~SearchPage() { model_->setOnChange({}); }

// Colours are chosen when a row is made: a new palette (light or dark) draws the page again.
void SearchPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && form_) render();
}

void SearchPage::openPatterns() {
  patternsOpen_ = true;
  if (patternsGroup_) patternsGroup_->setOpen(true);
}

void SearchPage::showSection(SettingsSection section) {
  switch (section) {
    case SettingsSection::sources: return form_->scrollTo(kSourcesHeader);
    case SettingsSection::calendarFolders: return form_->scrollTo(kContextHeader);
  }
}

void SearchPage::render() {
  if (rendering_) return;
  rendering_ = true;
  if (patternsGroup_) patternsOpen_ = patternsGroup_->isOpen();
  const int position = form_->scrollPosition();
  form_->clear();
  localAISection();
  sourcesSection();
  contextSection();
  folderSection(FolderList::searched, "Also search these folders",
                "Your home folder is always searched. Add anything else, such as an external "
                "drive.");
  folderSection(FolderList::excluded, "Never search these folders",
                "Nothing in an excluded folder is indexed or shown.");
  indexSection();
  form_->setScrollPosition(position);
  rendering_ = false;
}

void SearchPage::failureFootnote(Section section) {
  const auto& failure = model_->failure();
  if (failure && failure->section == section) form_->footnote(qt(failure->notice));
}

void SearchPage::hint(SystemPermission permission) {
  if (isGranted(permission)) return;
  const auto text = PrivacyPageModel::text(permission);
  form_->note("Not available now: " + qt(text.title) + ". " + qt(text.detail),
              QColor(0xd9, 0x7b, 0x06));
}

void SearchPage::localAISection() {
  form_->section("Local AI");
  const auto localAI = model_->localAI();
  form_->switchRow("Rank results with Local AI", localAI.on, localAI.available,
                   [this](bool on) { model_->setLocalAIEnabled(on); });
  form_->note(QString::fromStdString(localAI.sentence));
  localModelInstallView(localAI.available && localAI.on);
  const auto meaning = model_->meaning();
  form_->switchRow(qt(meaning.title), meaning.on, meaning.available, [this](bool on) {
    model_->settings().setAppleIntelligenceEnabled(on);
  });
  if (!meaning.sentence.empty()) form_->note(qt(meaning.sentence));
  form_->footnote(kLocalAIFootnote);
  failureFootnote(Section::localAI);
}

// Shown only while the switch is on; turning it on makes a new one, which checks the
// installation at once.
void SearchPage::localModelInstallView(bool shown) {
  if (!shown || !localModelInstall_) {
    localModelInstallModel_.reset();
    return;
  }
  if (!localModelInstallModel_) {
    localModelInstallModel_ = std::make_shared<LocalModelInstallSectionModel>(localModelInstall_());
    localModelInstallModel_->appeared();
  }
  form_->add(new LocalModelInstallSection(localModelInstallModel_));
}

void SearchPage::sourcesSection() {
  form_->section(kSourcesHeader);
  for (const auto& control : SearchPageModel::sourceSwitches()) {
    const bool on = model_->value(control);
    form_->switchRow(qt(control.title), on, true,
                     [this, &control](bool value) { model_->setSwitch(control, value); });
    if (on && control.hint) hint(*control.hint);
  }
  form_->footnote("Orvanta reads only who a message is from and to, its subject and date, never "
                  "the text.");
  failureFootnote(Section::sources);
}

void SearchPage::contextSection() {
  form_->section(kContextHeader);
  for (const auto& control : SearchPageModel::contextSwitches()) {
    const bool on = model_->value(control);
    form_->switchRow(qt(control.title), on, true,
                     [this, &control](bool value) { model_->setSwitch(control, value); });
    if (on && control.hint) hint(*control.hint);
    if (control.set == &UserSettings::setCalendarContextEnabled) {
      for (const auto& folder : model_->folders(FolderList::calendar)) {
        form_->folderRow(
            QString::fromStdString(SearchPageModel::calendarFolderText(folder, paths::home())),
            [this, folder] { model_->removeFolder(FolderList::calendar, folder); });
      }
      const auto add = SearchPageModel::text(FolderList::calendar);
      form_->actionRow("Add Calendar Folder…", add.addIcon, LauncherStyle::accent(),
                       [this] { addFolder(FolderList::calendar); });
    }
    if (control.set == &UserSettings::setVisualMivoraEnabled && on) {
      form_->valueRow("On-screen text", QString::fromStdString(model_->visualStatus()));
      const auto field = [this](const QString& title, std::string current,
                                void (SearchPageModel::*write)(std::string_view)) {
        auto* edit = new QLineEdit(QString::fromStdString(current));
        edit->setPlaceholderText(title);
        edit->setAccessibleName(title);
        edit->setContentsMargins(12, 2, 12, 2);
        connect(edit, &QLineEdit::textEdited, edit, [this, write](const QString& text) {
          const bool wasRendering = rendering_;
          rendering_ = true;  // the field keeps what is typed until editing ends
          ((*model_).*write)(text.toStdString());
          rendering_ = wasRendering;
        });
        connect(edit, &QLineEdit::editingFinished, this,
                [this] { QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection); });
        form_->add(edit);
      };
      field("Excluded app ids (comma-separated)", model_->excludedAppsText(),
            &SearchPageModel::setExcludedAppsText);
      field("Excluded sites (comma-separated)", model_->excludedSitesText(),
            &SearchPageModel::setExcludedSitesText);
    }
  }
  form_->valueRow("Evidence retention", "7 days");
  if (const auto& health = model_->contextHealth()) {
    for (const auto& row : SearchPageModel::contextRows(*health, groupedNumber, localDate)) {
      form_->valueRow(QString::fromStdString(row.label), QString::fromStdString(row.value));
    }
    for (const auto& error : health->sourceErrors) form_->note(QString::fromStdString(error));
  }
  form_->note(kActivityFootnote);
  form_->footnote(kContextFootnote);
  failureFootnote(Section::context);
}

void SearchPage::addFolder(FolderList list) {
  const auto text = SearchPageModel::text(list);
  const auto chosen = chooseFolder({.message = std::string(text.chooserMessage),
                                    .acceptLabel = "Choose"});
  model_->addFolder(list, chosen ? std::optional(chosen->string()) : std::nullopt);
}

void SearchPage::folderSection(FolderList list, const QString& header, const QString& footnote) {
  form_->section(header);
  for (const auto& folder : model_->folders(list)) {
    form_->folderRow(QString::fromStdString(SearchPageModel::displayPath(folder, paths::home())),
                     [this, list, folder] { model_->removeFolder(list, folder); });
  }
  const auto text = SearchPageModel::text(list);
  form_->actionRow(qt(text.addTitle), text.addIcon, LauncherStyle::accent(),
                   [this, list] { addFolder(list); });
  form_->footnote(footnote);
  failureFootnote(list == FolderList::searched ? Section::searchedFolders
                                               : Section::excludedFolders);
}

void SearchPage::indexSection() {
  form_->section("Index");
  const auto& pause = SearchPageModel::pauseSwitch();
  form_->switchRow(qt(pause.title), model_->value(pause), true,
                   [this, &pause](bool value) { model_->setSwitch(pause, value); });
  const auto& figures = model_->figures();
  form_->valueRow("Files indexed",
                  QString::fromStdString(SearchPageModel::filesIndexedText(figures, groupedNumber)));
  form_->valueRow("Saved text from documents",
                  QString::fromStdString(SearchPageModel::savedTextText(figures)));
  form_->actionRow("Clear Saved Text & Rebuild", "trash", QColor(0xd9, 0x30, 0x25),
                   [this] { model_->clearSavedText(); });
  if (const auto& notice = model_->clearedNotice()) form_->note(QString::fromStdString(*notice));
  auto* group = new AdvancedGroup("Files whose contents are never read",
                                  [this] { return patternsContent(); });
  group->setContentsMargins(12, 4, 12, 4);
  form_->add(group);
  patternsGroup_ = group;
  if (patternsOpen_) group->setOpen(true);
  form_->footnote(kIndexFootnote);
  failureFootnote(Section::index);
}

QWidget* SearchPage::patternsContent() {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(new FootnoteText(kPatternsFootnote, content));
  const QColor secondary = SettingsForm::secondaryColor(this);
  for (const auto& pattern : model_->patterns()) {
    auto* row = new QWidget(content);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* shown = new QLabel(QString::fromStdString(pattern), row);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    line->addWidget(shown, 1);
    auto* remove = new QToolButton(row);
    remove->setAutoRaise(true);
    remove->setIcon(QIcon(SymbolIcons::pixmap("xmark.circle.fill", 14, secondary, devicePixelRatioF())));
    remove->setAccessibleName("Remove " + QString::fromStdString(pattern));
    connect(remove, &QToolButton::clicked, this, [this, pattern] {
      QMetaObject::invokeMethod(this, [this, pattern] { model_->removePattern(pattern); },
                                Qt::QueuedConnection);
    });
    line->addWidget(remove);
    layout->addWidget(row);
  }
  auto* entry = new QWidget(content);
  auto* line = new QHBoxLayout(entry);
  line->setContentsMargins(0, 0, 0, 0);
  auto* field = new QLineEdit(QString::fromStdString(model_->newPattern()), entry);
  field->setPlaceholderText("Add a pattern, e.g. *.secret");
  field->setAccessibleName("Add a pattern");
  connect(field, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_->setNewPattern(text.toStdString()); });
  const auto add = [this] {
    QMetaObject::invokeMethod(this, [this] { model_->addPattern(); }, Qt::QueuedConnection);
  };
  connect(field, &QLineEdit::returnPressed, this, add);
  auto* plus = new QToolButton(entry);
  plus->setAutoRaise(true);
  plus->setIcon(QIcon(SymbolIcons::pixmap("plus.circle", 14, LauncherStyle::accent(), devicePixelRatioF())));
  plus->setAccessibleName("Add Pattern");
  connect(plus, &QToolButton::clicked, this, add);
  line->addWidget(field, 1);
  line->addWidget(plus);
  layout->addWidget(entry);
  layout->addWidget(new ActionRow("Reset to Defaults", "arrow.counterclockwise",
                                  LauncherStyle::accent(), std::nullopt, [this] {
                                    QMetaObject::invokeMethod(
                                        this, [this] { model_->resetPatterns(); },
                                        Qt::QueuedConnection);
                                  }, content));
  return content;
}

}  // namespace mivora
