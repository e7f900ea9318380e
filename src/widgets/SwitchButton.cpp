#include "widgets/SwitchButton.h"

#include "widgets/Accessibility.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

class SwitchIndicator : public QWidget {
public:
    SwitchIndicator(const bool* checked, QWidget* parent) : QWidget(parent), checked_(checked) {
        setFixedSize(42, 22);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = track.height() / 2;
        const bool hovered = underMouse();
        const QColor theme = Theme::themeColor();
        if (*checked_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isEnabled() ? (hovered ? Theme::hoverColor(theme) : theme) : QColor("#C8C8C8"));
        } else {
            painter.setPen(QPen(isEnabled() ? QColor("#8A8A8A") : QColor("#C8C8C8"), 1));
            painter.setBrush(hovered ? QColor("#F0F0F0") : QColor("#FAFAFA"));
        }
        painter.drawRoundedRect(track, radius, radius);
        const qreal knob = hovered ? 14 : 12;
        const qreal cx = *checked_ ? track.right() - radius : track.left() + radius;
        painter.setPen(Qt::NoPen);
        painter.setBrush(*checked_ ? QColor(Qt::white) : QColor("#5D5D5D"));
        painter.drawEllipse(QPointF(cx, track.center().y()), knob / 2, knob / 2);
    }

private:
    const bool* checked_;
};

} // namespace

SwitchButton::SwitchButton(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    indicator_ = new SwitchIndicator(&checked_, this);
    indicator_->installEventFilter(this);
    label_ = new QLabel(this);
    layout->addWidget(indicator_);
    layout->addWidget(label_);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    install_accessibility();
    refresh();
}

void SwitchButton::setChecked(bool checked) {
    if (checked == checked_) {
        return;
    }
    checked_ = checked;
    refresh();
    emit checkedChanged(checked);
}

void SwitchButton::setOnText(const QString& text) {
    onText_ = text;
    refresh();
}

void SwitchButton::setOffText(const QString& text) {
    offText_ = text;
    refresh();
}

QString SwitchButton::text() const {
    return checked_ ? onText_ : offText_;
}

void SwitchButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
        toggle();
    }
    QWidget::mouseReleaseEvent(event);
}

void SwitchButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && isEnabled()) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SwitchButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == indicator_ &&
        (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)) {
        indicator_->update();
    }
    return QWidget::eventFilter(watched, event);
}

void SwitchButton::refresh() {
    label_->setText(text());
    label_->setVisible(!text().isEmpty());
    indicator_->update();
}
