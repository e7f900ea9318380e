#pragma once

#include "widgets/Icons.h"

#include <QPushButton>
#include <QToolButton>

// Rounded light button with a thin border.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(const QString& text = {}, QWidget* parent = nullptr);
    PushButton(FluentIcon icon, const QString& text, QWidget* parent = nullptr);

    using QPushButton::setIcon;
    void setIcon(FluentIcon icon);

protected:
    virtual QColor iconColor() const;
};

// Filled with the theme colour, white text: the main action of a page.
class PrimaryPushButton : public PushButton {
    Q_OBJECT
public:
    explicit PrimaryPushButton(const QString& text = {}, QWidget* parent = nullptr);
    PrimaryPushButton(FluentIcon icon, const QString& text, QWidget* parent = nullptr);

protected:
    QColor iconColor() const override;
};

// Borderless button that shows a light background only under the mouse.
class TransparentPushButton : public PushButton {
    Q_OBJECT
public:
    explicit TransparentPushButton(const QString& text = {}, QWidget* parent = nullptr);
    TransparentPushButton(FluentIcon icon, const QString& text, QWidget* parent = nullptr);
};

// Borderless icon-only button.
class TransparentToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit TransparentToolButton(FluentIcon icon, QWidget* parent = nullptr);

    using QToolButton::setIcon;
    void setIcon(FluentIcon icon);
};
