#include "widgets/SecondaryWindow.h"

#include "util/Config.h"

#include "config/paths.h"

#include "widgets/Theme.h"

#include <QIcon>
#include <QVBoxLayout>

SecondaryWindow::SecondaryWindow(const QString& words, const QSize& size, QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(
        QString::fromUtf8(CONFIG::APP_NAME.data(), static_cast<qsizetype>(CONFIG::APP_NAME.size())) +
        QLatin1Char(' ') + words);
    setWindowIcon(QIcon(QString::fromStdString(resource_path("Resource/icon/Lanvoy.png"))));
    setFixedSize(size);
    Theme::setThemeColor(Theme::kThemeColor);
    frameLayout_ = new QVBoxLayout(this);
    frameLayout_->setContentsMargins(20, 20, 20, 20);
}
