#include "widgets/ToolTipFilter.h"

#include "widgets/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace {
constexpr int kGap = 4;
}

ToolTipFilter::ToolTipFilter(QWidget* parent, int showDelay, ToolTipPosition position)
    : QObject(parent), target_(parent), timer_(new QTimer(this)), delay_(showDelay), position_(position) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ToolTipFilter::showTip);
}

ToolTipFilter::~ToolTipFilter() {
    delete tip_.data();
}

QWidget* ToolTipFilter::visibleToolTip() const {
    return tip_ && tip_->isVisible() ? tip_.data() : nullptr;
}

bool ToolTipFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::ToolTip:
        return true;
    case QEvent::Enter:
        timer_->start(delay_);
        break;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
    case QEvent::Destroy:
        timer_->stop();
        hideTip();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ToolTipFilter::showTip() {
    if (!target_ || target_->toolTip().isEmpty() || !target_->isVisible()) {
        return;
    }
    if (!tip_) {
        tip_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        tip_->setAttribute(Qt::WA_ShowWithoutActivating);
        tip_->setFont(Theme::font(9));
        tip_->setStyleSheet(
            QStringLiteral("QLabel { background: #FCFCFC; color: #1B1B1B; border: 1px solid #D8D8D8;"
                           " border-radius: 5px; padding: 5px 9px; }"));
    }
    tip_->setText(target_->toolTip());
    tip_->adjustSize();
    const QRect t(target_->mapToGlobal(QPoint(0, 0)), target_->size());
    QPoint topLeft;
    switch (position_) {
    case ToolTipPosition::Top:
        topLeft = {t.center().x() - tip_->width() / 2, t.top() - tip_->height() - kGap};
        break;
    case ToolTipPosition::Bottom:
        topLeft = {t.center().x() - tip_->width() / 2, t.bottom() + 1 + kGap};
        break;
    case ToolTipPosition::Left:
        topLeft = {t.left() - tip_->width() - kGap, t.center().y() - tip_->height() / 2};
        break;
    case ToolTipPosition::Right:
        topLeft = {t.right() + 1 + kGap, t.center().y() - tip_->height() / 2};
        break;
    }
    tip_->move(topLeft);
    tip_->show();
}

void ToolTipFilter::hideTip() {
    if (tip_) {
        tip_->hide();
    }
}
