#include "widgets/IconBadge.h"

#include "widgets/Theme.h"

#include <QPainter>

IconBadge::IconBadge(FluentIcon icon, BadgeStyle style, QWidget* parent)
    : QWidget(parent), icon_(icon), style_(style) {
    setBadgeSize(kSmall);
}

void IconBadge::setIcon(FluentIcon icon) {
    icon_ = icon;
    update();
}

void IconBadge::setBadgeSize(int diameter) {
    setFixedSize(diameter, diameter);
    update();
}

void IconBadge::setCustomBackgroundColor(const QColor& light, const QColor&) {
    custom_ = light;
    update();
}

QColor IconBadge::backgroundColor() const {
    if (custom_.isValid()) {
        return custom_;
    }
    switch (style_) {
    case BadgeStyle::Success:
        return QColor("#0F7B0F");
    case BadgeStyle::Error:
        return Theme::kErrorColor;
    case BadgeStyle::Attention:
        return Theme::kAttentionColor;
    }
    return Theme::kAttentionColor;
}

void IconBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawEllipse(circle);
    const qreal inset = width() * 0.2;
    fluent_icon_bold(icon_, Qt::white)
        .paint(&painter, circle.adjusted(inset, inset, -inset, -inset).toRect());
}
