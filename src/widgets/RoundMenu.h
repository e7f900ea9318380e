#pragma once

#include "widgets/Icons.h"

#include <QMenu>

// Context menu with rounded corners, a soft shadow-less frame and roomy items.
class RoundMenu : public QMenu {
    Q_OBJECT
public:
    explicit RoundMenu(const QString& title = {}, QWidget* parent = nullptr);

    using QMenu::addAction;
    QAction* addAction(FluentIcon icon, const QString& text);
};
