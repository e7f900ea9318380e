#include "widgets/RoundMenu.h"

#include "widgets/Theme.h"

RoundMenu::RoundMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(Theme::font(10));
    setStyleSheet(
        QStringLiteral("QMenu { background: #FCFCFC; border: 1px solid #DADADA; border-radius: 8px;"
                       " padding: 5px; }"
                       "QMenu::item { padding: 7px 28px 7px 12px; border-radius: 5px; color: #1B1B1B;"
                       " margin: 1px 0; }"
                       "QMenu::item:selected { background: #EDEDED; }"
                       "QMenu::item:disabled { color: #A2A2A2; }"
                       "QMenu::icon { padding-left: 12px; }"
                       "QMenu::separator { height: 1px; background: #E5E5E5; margin: 4px 8px; }"));
}

QAction* RoundMenu::addAction(FluentIcon icon, const QString& text) {
    return QMenu::addAction(fluent_icon(icon, Theme::kText), text);
}
