#pragma once

#include "widgets/Icons.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QTimer;

enum class InfoBarPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, None };

// Notification bar laid over a parent widget: icon, optional title, content, optional close button,
// optional extra widgets. It places itself at its position inside the parent (and follows the parent's
// resizes), stacks with other bars at the same position, and deletes itself when closed or when its
// duration has run out.
class InfoBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kForever = -1;

    InfoBar(FluentIcon icon, const QString& title, const QString& content,
            Qt::Orientation orientation = Qt::Horizontal, bool isClosable = true, int duration = 1000,
            InfoBarPosition position = InfoBarPosition::TopRight, QWidget* parent = nullptr);

    // Builds and shows a bar in one call.
    static InfoBar* create(FluentIcon icon, const QString& title, const QString& content, QWidget* parent,
                           Qt::Orientation orientation = Qt::Horizontal, bool isClosable = true,
                           int duration = 1000, InfoBarPosition position = InfoBarPosition::TopRight);

    // Overrides the default pale background; the dark colour is kept for a dark look.
    void setCustomBackgroundColor(const QColor& light, const QColor& dark = {});
    QColor backgroundColor() const;

    void addWidget(QWidget* widget, int stretch = 0);

    QString title() const;
    QString content() const;
    FluentIcon icon() const { return icon_; }
    bool isClosable() const { return closable_; }
    int duration() const { return duration_; }
    InfoBarPosition position() const { return position_; }
    Qt::Orientation orientation() const { return orientation_; }

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* contentLabel() const { return contentLabel_; }
    QAbstractButton* closeButton() const { return closeButton_; }

    // The bars currently shown over a parent, oldest first.
    static QList<InfoBar*> barsOn(const QWidget* parent);

signals:
    void closed();

public slots:
    void close();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QPoint positionFor(int indexInStack) const;
    void riseClearOf(const QList<QRect>& areas);

    FluentIcon icon_;
    bool closable_;
    int duration_;
    InfoBarPosition position_;
    Qt::Orientation orientation_;
    QColor lightBackground_;
    QColor darkBackground_;
    QLabel* titleLabel_;
    QLabel* contentLabel_;
    QAbstractButton* closeButton_;
    QBoxLayout* textLayout_;
    QBoxLayout* widgetLayout_;
    bool closing_ = false;
};

// Transient bar at the parent's bottom-right corner, above the controls there: no title, not
// closable, 2000 ms. Success: accept
// icon on "#B5D2B0"; failure: close icon on "#F3D399".
InfoBar* show_info_bar(QWidget* parent, const QString& text, bool success);
