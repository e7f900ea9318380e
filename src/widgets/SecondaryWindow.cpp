#include "widgets/SecondaryWindow.h"

#include "widgets/Theme.h"

#include <QIcon>
#include <QVBoxLayout>

SecondaryWindow::SecondaryWindow(const QString& title, const QIcon& icon, const QSize& size, QWidget* parent)
    : QWidget(parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowIcon(icon);
    setFixedSize(size);
    Theme::setThemeColor(Theme::kThemeColor);
    frameLayout_ = new QVBoxLayout(this);
    frameLayout_->setContentsMargins(20, 20, 20, 20);
}
