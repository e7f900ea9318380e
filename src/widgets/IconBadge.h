#pragma once

#include "widgets/Icons.h"

#include <QColor>
#include <QWidget>

enum class BadgeStyle { Success, Error, Attention };

// A small filled circle with a white icon in it, coloured by its style or a custom colour.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmall = 14;
    static constexpr int kMedium = 18;
    static constexpr int kLarge = 24;

    IconBadge(FluentIcon icon, BadgeStyle style, QWidget* parent = nullptr);

    void setIcon(FluentIcon icon);
    FluentIcon icon() const { return icon_; }
    BadgeStyle style() const { return style_; }

    void setBadgeSize(int diameter);

    // Overrides the style's colour; the dark colour is kept for a dark look.
    void setCustomBackgroundColor(const QColor& light, const QColor& dark = {});
    // The colour the badge is drawn with.
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FluentIcon icon_;
    BadgeStyle style_;
    QColor custom_;
};
