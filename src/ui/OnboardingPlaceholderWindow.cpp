#include "ui/OnboardingPlaceholderWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivora {

OnboardingPlaceholderWindow::OnboardingPlaceholderWindow(std::function<void()> onFinish,
                                                         QWidget* parent)
    : QDialog(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Set Up Orvanta"));
  setObjectName(QStringLiteral("onboarding"));
  setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  auto* welcome = new QLabel(
      QStringLiteral("<h2>Welcome to Orvanta</h2>"
                     "<p>Press Alt+Space anywhere to open the launcher, then type what you are "
                     "looking for in plain words.</p>"
                     "<p>Orvanta indexes the files in your home folder on this computer; "
                     "nothing you search for leaves it.</p>"),
      this);
  welcome->setWordWrap(true);
  auto* finish = new QPushButton(QStringLiteral("Finish"), this);
  finish->setObjectName(QStringLiteral("finish"));
  finish->setDefault(true);
  connect(finish, &QPushButton::clicked, this, [onFinish = std::move(onFinish)] { onFinish(); });
  layout->addWidget(welcome);
  layout->addStretch();
  layout->addWidget(finish, 0, Qt::AlignRight);

}

}  // namespace mivora
