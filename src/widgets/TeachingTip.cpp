#include "widgets/TeachingTip.h"

#include "widgets/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kTail = 8;
constexpr int kGap = 2;
} // namespace

TeachingTip* TeachingTip::create(QWidget* target, const QString& content, int duration, TailPosition tail,
                                 QWidget* parent, const QString& title) {
    auto* tip = new TeachingTip(target, title, content, duration, tail, parent ? parent : target);
    tip->show();
    return tip;
}

TeachingTip::TeachingTip(QWidget* target, const QString& title, const QString& content, int duration,
                         TailPosition tail, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint), target_(target), duration_(duration),
      tail_(tail) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    const int top = tail == TailPosition::Top ? kTail : 0;
    const int bottom = tail == TailPosition::Bottom ? kTail : 0;
    const int left = tail == TailPosition::Left ? kTail : 0;
    const int right = tail == TailPosition::Right ? kTail : 0;
    layout->setContentsMargins(16 + left, 12 + top, 16 + right, 12 + bottom);
    layout->setSpacing(4);
    titleLabel_ = new QLabel(title, this);
    titleLabel_->setFont(Theme::font(10, QFont::DemiBold));
    titleLabel_->setVisible(!title.isEmpty());
    contentLabel_ = new QLabel(content, this);
    contentLabel_->setFont(Theme::font(10));
    layout->addWidget(titleLabel_);
    layout->addWidget(contentLabel_);
    if (duration >= 0) {
        QTimer::singleShot(duration, this, [this] {
            hide();
            emit closed();
            deleteLater();
        });
    }
}

QString TeachingTip::title() const {
    return titleLabel_->text();
}

QString TeachingTip::content() const {
    return contentLabel_->text();
}

void TeachingTip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
}

void TeachingTip::place() {
    adjustSize();
    if (!target_) {
        return;
    }
    const QRect t(target_->mapToGlobal(QPoint(0, 0)), target_->size());
    QPoint topLeft;
    switch (tail_) {
    case TailPosition::Top:
        topLeft = {t.center().x() - width() / 2, t.bottom() + 1 + kGap};
        break;
    case TailPosition::Bottom:
        topLeft = {t.center().x() - width() / 2, t.top() - height() - kGap};
        break;
    case TailPosition::Left:
        topLeft = {t.right() + 1 + kGap, t.center().y() - height() / 2};
        break;
    case TailPosition::Right:
        topLeft = {t.left() - width() - kGap, t.center().y() - height() / 2};
        break;
    }
    move(topLeft);
}

void TeachingTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPolygonF tail;
    const QPointF c = body.center();
    switch (tail_) {
    case TailPosition::Top:
        body.setTop(body.top() + kTail);
        tail << QPointF(c.x() - kTail, body.top() + 1) << QPointF(c.x(), body.top() - kTail)
             << QPointF(c.x() + kTail, body.top() + 1);
        break;
    case TailPosition::Bottom:
        body.setBottom(body.bottom() - kTail);
        tail << QPointF(c.x() - kTail, body.bottom() - 1) << QPointF(c.x(), body.bottom() + kTail)
             << QPointF(c.x() + kTail, body.bottom() - 1);
        break;
    case TailPosition::Left:
        body.setLeft(body.left() + kTail);
        tail << QPointF(body.left() + 1, c.y() - kTail) << QPointF(body.left() - kTail, c.y())
             << QPointF(body.left() + 1, c.y() + kTail);
        break;
    case TailPosition::Right:
        body.setRight(body.right() - kTail);
        tail << QPointF(body.right() - 1, c.y() - kTail) << QPointF(body.right() + kTail, c.y())
             << QPointF(body.right() - 1, c.y() + kTail);
        break;
    }
    QPainterPath path;
    path.addRoundedRect(body, 8, 8);
    QPainterPath tailPath;
    tailPath.addPolygon(tail);
    path = path.united(tailPath);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(QColor("#FCFCFC"));
    painter.drawPath(path);
}
