#pragma once

#include <QWidget>

class QIcon;
class QVBoxLayout;

// Frame shared by the windows opened from the pages: the caller's title and icon, close button only,
// fixed size, deleted on close, theme colour re-applied, outer margins 20.
class SecondaryWindow : public QWidget {
    Q_OBJECT
public:
    SecondaryWindow(const QString& title, const QIcon& icon, const QSize& size, QWidget* parent = nullptr);

    // The window's vertical layout (margins 20) for the subclass to fill.
    QVBoxLayout* frameLayout() const { return frameLayout_; }

private:
    QVBoxLayout* frameLayout_;
};
