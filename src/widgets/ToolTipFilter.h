#pragma once

#include <QObject>
#include <QPointer>

class QLabel;
class QTimer;
class QWidget;

enum class ToolTipPosition { Top, Bottom, Left, Right };

// Event filter that shows the watched widget's toolTip() in a styled bubble after a delay, on the given
// side of the widget, instead of the platform tool tip. Install it with
//   widget->installEventFilter(new ToolTipFilter(widget, 0, ToolTipPosition::Top));
class ToolTipFilter : public QObject {
    Q_OBJECT
public:
    ToolTipFilter(QWidget* parent, int showDelay = 300, ToolTipPosition position = ToolTipPosition::Top);
    ~ToolTipFilter() override;

    int showDelay() const { return delay_; }
    ToolTipPosition position() const { return position_; }
    // The bubble while it is shown, otherwise null.
    QWidget* visibleToolTip() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTip();
    void hideTip();

    QPointer<QWidget> target_;
    QPointer<QLabel> tip_;
    QTimer* timer_;
    int delay_;
    ToolTipPosition position_;
};
