#include "widgets/Pivot.h"

#include "widgets/Accessibility.h"
#include "widgets/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// A class of its own, so that screen readers are told it is a page tab (Accessibility.cpp).
class PivotItem : public QPushButton {
    Q_OBJECT
public:
    PivotItem(const QString& text, const QIcon& icon, QWidget* parent) : QPushButton(text, parent) {
        setIcon(icon);
        setIconSize(QSize(16, 16));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(11));
        setFixedHeight(38);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int iconWidth = icon().isNull() ? 0 : iconSize().width() + 6;
        return {metrics.horizontalAdvance(text()) + iconWidth + 24, 38};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() && !isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 10));
            painter.drawRoundedRect(rect().adjusted(2, 3, -2, -5), 5, 5);
        }
        const QColor color = isChecked() ? Theme::kText : Theme::kSecondaryText;
        QFont textFont = font();
        textFont.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(textFont);
        const QFontMetrics metrics(textFont);
        const int iconWidth = icon().isNull() ? 0 : iconSize().width() + 6;
        const int contentWidth = metrics.horizontalAdvance(text()) + iconWidth;
        int x = (width() - contentWidth) / 2;
        const int textHeight = height() - 6;
        if (!icon().isNull()) {
            const QRect iconRect(x, (textHeight - iconSize().height()) / 2, iconSize().width(),
                                 iconSize().height());
            icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
            x += iconWidth;
        }
        painter.setPen(color);
        painter.drawText(QRect(x, 0, width() - x, textHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

    void enterEvent(QEnterEvent* event) override {
        QPushButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QPushButton::leaveEvent(event);
        update();
    }
};

} // namespace

Pivot::Pivot(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), group_(new QButtonGroup(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    layout_->addStretch(1);
    group_->setExclusive(true);
    install_accessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QAbstractButton* Pivot::addItem(const QString& routeKey, const QString& text, const QIcon& icon) {
    if (items_.contains(routeKey)) {
        return items_.value(routeKey);
    }
    auto* item = new PivotItem(text, icon, this);
    item->setObjectName(routeKey);
    group_->addButton(item);
    layout_->insertWidget(layout_->count() - 1, item);
    items_.insert(routeKey, item);
    order_.append(routeKey);
    connect(item, &QPushButton::clicked, this, [this, routeKey] { select(routeKey, true); });
    if (current_.isEmpty()) {
        select(routeKey, false);
    }
    return item;
}

QAbstractButton* Pivot::addItem(const QString& routeKey, const QString& text, FluentIcon icon) {
    return addItem(routeKey, text, fluent_icon(icon));
}

void Pivot::setCurrentItem(const QString& routeKey) {
    select(routeKey, true);
}

QString Pivot::currentRouteKey() const {
    return current_;
}

QAbstractButton* Pivot::item(const QString& routeKey) const {
    return items_.value(routeKey);
}

QStringList Pivot::routeKeys() const {
    return order_;
}

void Pivot::select(const QString& routeKey, bool notify) {
    QAbstractButton* target = items_.value(routeKey);
    if (!target) {
        return;
    }
    target->setChecked(true);
    if (routeKey == current_) {
        return;
    }
    current_ = routeKey;
    update();
    if (notify) {
        emit currentItemChanged(routeKey);
    }
}

void Pivot::paintEvent(QPaintEvent*) {
    const QAbstractButton* current = items_.value(current_);
    if (!current) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::themeColor());
    const QRect geometry = current->geometry();
    const int indicatorWidth = 18;
    const QRectF bar(geometry.center().x() - indicatorWidth / 2.0, geometry.bottom() - 4, indicatorWidth, 3);
    painter.drawRoundedRect(bar, 1.5, 1.5);
}

void add_pivot_page(Pivot* pivot, QStackedWidget* stack, QWidget* page, const QString& routeKey,
                    const QString& text, FluentIcon icon) {
    page->setObjectName(routeKey);
    stack->addWidget(page);
    pivot->addItem(routeKey, text, icon);
}

void show_pivot_page(QStackedWidget* stack, const QString& routeKey) {
    if (auto* page = stack->findChild<QWidget*>(routeKey, Qt::FindDirectChildrenOnly))
        stack->setCurrentWidget(page);
}

#include "Pivot.moc"
