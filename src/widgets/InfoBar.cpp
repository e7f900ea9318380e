#include "widgets/InfoBar.h"

#include "util/DiagnosticLine.h"

#include "widgets/IconBadge.h"
#include "widgets/SavedSwitch.h"
#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kEdgeMargin = 24;
constexpr int kStackSpacing = 8;

// What a bar at the bottom must leave uncovered: the parent's visible controls and texts.
QList<QRect> control_areas(const QWidget* parent) {
    QList<QRect> areas;
    for (const QWidget* child : parent->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(child);
        const bool control = qobject_cast<const QAbstractButton*>(child) ||
                             qobject_cast<const QLineEdit*>(child) || qobject_cast<const QComboBox*>(child) ||
                             (label && !label->text().isEmpty());
        bool inside_a_bar = false;
        for (const QObject* up = child; up && up != parent; up = up->parent())
            inside_a_bar = inside_a_bar || qobject_cast<const InfoBar*>(up);
        // Boxes and menus opened over the window are windows of their own, elsewhere on screen.
        const bool same_window = child->window() == parent->window();
        if (control && same_window && !inside_a_bar && child->isVisibleTo(parent))
            areas.append(QRect(child->mapTo(parent, QPoint(0, 0)), child->size()));
    }
    return areas;
}

bool at_bottom(InfoBarPosition position) {
    return position == InfoBarPosition::Bottom || position == InfoBarPosition::BottomLeft ||
           position == InfoBarPosition::BottomRight;
}

BadgeStyle badge_style_for(FluentIcon icon) {
    switch (icon) {
    case FluentIcon::Accept:
        return BadgeStyle::Success;
    case FluentIcon::Close:
    case FluentIcon::Cancel:
        return BadgeStyle::Error;
    default:
        return BadgeStyle::Attention;
    }
}

} // namespace

InfoBar::InfoBar(FluentIcon icon, const QString& title, const QString& content, Qt::Orientation orientation,
                 bool isClosable, int duration, InfoBarPosition position, QWidget* parent)
    : QFrame(parent), icon_(icon), closable_(isClosable), duration_(duration), position_(position),
      orientation_(orientation), lightBackground_("#F7F9FB"), darkBackground_("#2B2B2B") {
    if (!parent) {
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 10, 8, 10);
    outer->setSpacing(12);

    auto* badge = new IconBadge(icon, badge_style_for(icon), this);
    badge->setBadgeSize(IconBadge::kMedium);
    outer->addWidget(badge, 0, Qt::AlignTop);

    textLayout_ = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                                : static_cast<QBoxLayout*>(new QVBoxLayout);
    textLayout_->setSpacing(orientation == Qt::Horizontal ? 12 : 4);
    titleLabel_ = new QLabel(title, this);
    titleLabel_->setFont(Theme::font(10, QFont::DemiBold));
    titleLabel_->setVisible(!title.isEmpty());
    contentLabel_ = new QLabel(content, this);
    contentLabel_->setFont(Theme::font(10));
    contentLabel_->setWordWrap(true);
    contentLabel_->setOpenExternalLinks(true);
    contentLabel_->setVisible(!content.isEmpty());
    for (QLabel* label : {titleLabel_, contentLabel_}) {
        label->setStyleSheet(QStringLiteral("color: #1B1B1B; background: transparent;"));
    }
    textLayout_->addWidget(titleLabel_, 0, Qt::AlignTop);
    textLayout_->addWidget(contentLabel_, 1, Qt::AlignTop);
    outer->addLayout(textLayout_, 1);

    widgetLayout_ = new QHBoxLayout;
    widgetLayout_->setSpacing(6);
    outer->addLayout(widgetLayout_);

    auto* closeButton = new QToolButton(this);
    closeButton->setIcon(fluent_icon(FluentIcon::Close, Theme::kSecondaryText));
    closeButton->setIconSize(QSize(12, 12));
    closeButton->setFixedSize(28, 28);
    closeButton->setAccessibleName(QStringLiteral("关闭"));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 5px; background: transparent; }"
                       "QToolButton:hover { background: rgba(0,0,0,0.07); }"
                       "QToolButton:pressed { background: rgba(0,0,0,0.11); }"));
    closeButton->setVisible(isClosable);
    closeButton_ = closeButton;
    outer->addWidget(closeButton, 0, Qt::AlignTop);
    connect(closeButton, &QToolButton::clicked, this, &InfoBar::close);

    if (parent) {
        parent->installEventFilter(this);
    }
    if (duration >= 0) {
        QTimer::singleShot(duration, this, &InfoBar::close);
    }
}

InfoBar* InfoBar::create(FluentIcon icon, const QString& title, const QString& content, QWidget* parent,
                         Qt::Orientation orientation, bool isClosable, int duration,
                         InfoBarPosition position) {
    auto* bar = new InfoBar(icon, title, content, orientation, isClosable, duration, position, parent);
    bar->show();
    return bar;
}

void InfoBar::setCustomBackgroundColor(const QColor& light, const QColor& dark) {
    lightBackground_ = light;
    if (dark.isValid()) {
        darkBackground_ = dark;
    }
    update();
}

QColor InfoBar::backgroundColor() const {
    return lightBackground_;
}

void InfoBar::addWidget(QWidget* widget, int stretch) {
    widgetLayout_->addWidget(widget, stretch);
}

QString InfoBar::title() const {
    return titleLabel_->text();
}

QString InfoBar::content() const {
    return contentLabel_->text();
}

QList<InfoBar*> InfoBar::barsOn(const QWidget* parent) {
    QList<InfoBar*> bars;
    if (!parent) {
        return bars;
    }
    for (InfoBar* bar : parent->findChildren<InfoBar*>(Qt::FindDirectChildrenOnly)) {
        if (!bar->closing_) {
            bars.append(bar);
        }
    }
    return bars;
}

void InfoBar::close() {
    if (closing_) {
        return;
    }
    closing_ = true;
    hide();
    emit closed();
    if (QWidget* parent = parentWidget()) {
        for (InfoBar* other : barsOn(parent)) {
            other->place();
        }
    }
    deleteLater();
}

void InfoBar::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    place();
    raise();
}

void InfoBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 22), 1));
    painter.setBrush(lightBackground_);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

bool InfoBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !closing_) {
        place();
    }
    return QFrame::eventFilter(watched, event);
}

void InfoBar::place() {
    const QWidget* parent = parentWidget();
    const QRect area =
        parent ? parent->rect()
               : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                : QRect(0, 0, 800, 600));
    const int maxWidth = std::max(120, std::min(area.width() - 2 * kEdgeMargin, 560));
    setMaximumWidth(QWIDGETSIZE_MAX);
    // A wrapping label asks for a narrow box; lay the text out on one line when it fits.
    // adjustSize() would bound a child widget's width on its own, so the decision uses the size hint.
    // The text row caches its own hint, so it is invalidated along with the outer layout.
    contentLabel_->setWordWrap(false);
    textLayout_->invalidate();
    layout()->invalidate();
    const QSize oneLine = layout()->totalSizeHint();
    if (oneLine.width() <= maxWidth) {
        resize(oneLine);
    } else {
        contentLabel_->setWordWrap(true);
        textLayout_->invalidate();
        layout()->invalidate();
        const int fitted =
            layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(maxWidth) : oneLine.height();
        resize(maxWidth, std::max(fitted, layout()->totalMinimumSize().height()));
    }
    int index = 0;
    QList<QRect> below;
    if (parent) {
        for (InfoBar* other : barsOn(parent)) {
            if (other == this) {
                break;
            }
            if (other->position_ == position_) {
                ++index;
                below.append(other->geometry());
            }
        }
    }
    move(positionFor(index));
    if (parent && at_bottom(position_)) {
        riseClearOf(control_areas(parent) + below);
    }
}

// A transient bar must not hide the button the user is about to press or the hint they are
// reading: it rises above whatever it would cover, or stays put when there is no room above.
void InfoBar::riseClearOf(const QList<QRect>& areas) {
    QRect place = geometry();
    for (bool moved = true; moved && place.top() >= 0;) {
        moved = false;
        for (const QRect& area : areas) {
            if (place.intersects(area)) {
                place.moveBottom(area.top() - kStackSpacing);
                moved = true;
            }
        }
    }
    if (place.top() >= 0) {
        move(place.topLeft());
    }
}

QPoint InfoBar::positionFor(int indexInStack) const {
    const QWidget* parent = parentWidget();
    const QRect area =
        parent ? parent->rect()
               : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                : QRect(0, 0, 800, 600));
    const int step = (height() + kStackSpacing) * indexInStack;
    const int left = area.left() + kEdgeMargin;
    const int right = area.right() + 1 - kEdgeMargin - width();
    const int centre = area.left() + (area.width() - width()) / 2;
    const int top = area.top() + kEdgeMargin + step;
    const int bottom = area.bottom() + 1 - kEdgeMargin - height() - step;
    switch (position_) {
    case InfoBarPosition::Top:
        return {centre, top};
    case InfoBarPosition::Bottom:
        return {centre, bottom};
    case InfoBarPosition::TopLeft:
        return {left, top};
    case InfoBarPosition::TopRight:
        return {right, top};
    case InfoBarPosition::BottomLeft:
        return {left, bottom};
    case InfoBarPosition::BottomRight:
        return {right, bottom};
    case InfoBarPosition::None:
        return pos();
    }
    return pos();
}

InfoBar* show_info_bar(QWidget* parent, const QString& text, bool success) {
    constexpr int kDurationMs = 2000;
    auto* bar = new InfoBar(success ? FluentIcon::Accept : FluentIcon::Close, QString(), text, Qt::Horizontal,
                            false, kDurationMs, InfoBarPosition::BottomRight, parent);
    const QColor background = success ? Theme::kSuccessBackground : Theme::kFailureBackground;
    bar->setCustomBackgroundColor(background, background);
    bar->show();
    return bar;
}

bool saved_or_reported(QWidget* widget, const std::function<void()>& save) {
    try {
        save();
        return true;
    } catch (...) {
        const std::string reason = current_exception_text();
        write_diagnostic_line(reason);
        show_info_bar(widget->window(), QStringLiteral("保存失败：%1").arg(QString::fromStdString(reason)),
                      false);
        return false;
    }
}
