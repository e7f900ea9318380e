#pragma once

#include <QWidget>

class QVBoxLayout;

// Frame shared by the windows opened from the pages: title "{APP_NAME} <words>", close button only,
// fixed size, the application icon, deleted on close, theme colour re-applied, outer margins 20.
class SecondaryWindow : public QWidget {
    Q_OBJECT
public:
    SecondaryWindow(const QString& words, const QSize& size, QWidget* parent = nullptr);

    // The window's vertical layout (margins 20) for the subclass to fill.
    QVBoxLayout* frameLayout() const { return frameLayout_; }

private:
    QVBoxLayout* frameLayout_;
};
