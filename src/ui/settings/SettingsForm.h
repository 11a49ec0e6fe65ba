#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mivora {

// The grouped form the settings pages are drawn as: sections with a header above a card of
// rows and footnotes below it, in a scroll area that fills the page. A page draws itself
// anew into a fresh form whenever what it shows changes; the scroll position stays.
class SettingsForm {
 public:
  explicit SettingsForm(QWidget* page);
  ~SettingsForm();
  SettingsForm(const SettingsForm&) = delete;
  SettingsForm& operator=(const SettingsForm&) = delete;

  // Starts drawing again: the rows of the previous drawing go.
  void clear();
  // A new section; rows and footnotes go into it until the next one.
  void section(const QString& header);
  // A footnote below the current section's card.
  QLabel* footnote(const QString& text);

  // Rows of the current section's card.
  void add(QWidget* row);
  QWidget* switchRow(const QString& title, bool on, bool enabled, std::function<void(bool)> changed);
  QWidget* valueRow(const QString& title, const QString& value);
  QWidget* actionRow(const QString& title, std::string_view icon, const QColor& tint,
                     std::function<void()> action);
  // A line of small text inside the card (a hint or a status sentence).
  // In the secondary colour unless another is given.
  QLabel* note(const QString& text, std::optional<QColor> color = std::nullopt);
  // A folder of a list, with its remove button.
  QWidget* folderRow(const QString& path, std::function<void()> remove);
  // One line of text with a small button at its end.
  QWidget* removableRow(const QString& text, bool monospaced, std::function<void()> remove);

  QWidget* content() const { return content_; }
  int scrollPosition() const;
  void setScrollPosition(int position);
  // Scrolls so that the section of this header is at the top, as soon as the form is laid out
  // far enough for it (the window may not have its size yet); the drawing of that moment is
  // the one scrolled, the page may have been drawn anew meanwhile.
  void scrollTo(const QString& header);

  static QColor secondaryColor(const QWidget* widget);
  static QColor accentColor(const QWidget* widget);

 private:
  QWidget* card();
  // Scrolls to the header `scrollTo` asked for, or to the position a drawing kept; each is done
  // once the scroll range reaches it.
  void applyPendingScroll();

  QWidget* page_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  QWidget* card_ = nullptr;
  QVBoxLayout* cardRows_ = nullptr;
  QString pendingHeader_;
  // A position the new drawing could not take yet (its rows are laid out later): taken as
  // soon as the scroll range reaches it; -1: none.
  int wantedPosition_ = -1;
  QMetaObject::Connection rangeWatch_;
};

}  // namespace mivora
