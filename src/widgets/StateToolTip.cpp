#include "widgets/StateToolTip.h"

#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Spinning arc while busy, check mark once done.
class StateIndicator : public QWidget {
public:
    StateIndicator(const int* angle, const bool* done, QWidget* parent)
        : QWidget(parent), angle_(angle), done_(done) {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (*done_) {
            fluent_icon(FluentIcon::Accept, Theme::themeColor()).paint(&painter, rect());
            return;
        }
        QPen pen(Theme::themeColor(), 2.2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -*angle_ * 16, 100 * 16);
    }

private:
    const int* angle_;
    const bool* done_;
};

} // namespace

StateToolTip::StateToolTip(const QString& title, const QString& content, QWidget* parent)
    : QWidget(parent), spin_(new QTimer(this)), closeTimer_(new QTimer(this)) {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    indicator_ = new StateIndicator(&angle_, &done_, this);
    layout->addWidget(indicator_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    titleLabel_ = new QLabel(title, this);
    titleLabel_->setFont(Theme::font(10, QFont::DemiBold));
    contentLabel_ = new QLabel(content, this);
    contentLabel_->setFont(Theme::font(9));
    contentLabel_->setStyleSheet(QStringLiteral("color: #666;"));
    texts->addWidget(titleLabel_);
    texts->addWidget(contentLabel_);
    layout->addLayout(texts, 1);

    spin_->setInterval(40);
    connect(spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 12) % 360;
        indicator_->update();
    });
    spin_->start();

    closeTimer_->setSingleShot(true);
    closeTimer_->setInterval(kCloseDelayMs);
    connect(closeTimer_, &QTimer::timeout, this, [this] {
        hide();
        emit closed();
        deleteLater();
    });
    adjustSize();
}

void StateToolTip::setTitle(const QString& title) {
    titleLabel_->setText(title);
}

void StateToolTip::setContent(const QString& content) {
    contentLabel_->setText(content);
}

QString StateToolTip::title() const {
    return titleLabel_->text();
}

QString StateToolTip::content() const {
    return contentLabel_->text();
}

void StateToolTip::setContentVisible(bool visible) {
    contentLabel_->setVisible(visible);
}

void StateToolTip::setState(bool done) {
    done_ = done;
    if (done) {
        spin_->stop();
        closeTimer_->start();
    } else {
        closeTimer_->stop();
        spin_->start();
    }
    indicator_->update();
}

void StateToolTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 28), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}
