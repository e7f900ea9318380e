#include "widgets/HeaderCard.h"

#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

HeaderCard::HeaderCard(const QString& title, QWidget* parent) : QFrame(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    headerView_ = new QWidget(this);
    headerView_->setFixedHeight(46);
    headerLayout_ = new QHBoxLayout(headerView_);
    headerLayout_->setContentsMargins(20, 0, 16, 0);
    headerLayout_->setSpacing(8);
    headerLabel_ = new QLabel(title, headerView_);
    headerLabel_->setFont(Theme::font(10.5, QFont::DemiBold));
    headerLayout_->addWidget(headerLabel_);

    separator_ = new QFrame(this);
    separator_->setFixedHeight(1);
    separator_->setStyleSheet(QStringLiteral("background: #EAEAEA; border: none;"));

    bodyView_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(bodyView_);
    bodyLayout_->setContentsMargins(20, 12, 16, 12);
    bodyLayout_->setSpacing(8);

    outer->addWidget(headerView_);
    outer->addWidget(separator_);
    outer->addWidget(bodyView_, 1);
}

void HeaderCard::setTitle(const QString& title) {
    headerLabel_->setText(title);
}

QString HeaderCard::title() const {
    return headerLabel_->text();
}

void HeaderCard::setHeaderVisible(bool visible) {
    headerView_->setVisible(visible);
    separator_->setVisible(visible);
}

bool HeaderCard::isHeaderVisible() const {
    return !headerView_->isHidden();
}

void HeaderCard::setBorderRadius(int radius) {
    radius_ = radius;
    update();
}

void HeaderCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::kCardBorder, 1));
    painter.setBrush(Theme::kCardBackground);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}
