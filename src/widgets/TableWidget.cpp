#include "widgets/TableWidget.h"

#include "widgets/Theme.h"

#include <QHeaderView>

TableWidget::TableWidget(QWidget* parent) : QTableWidget(parent) {
    setShowGrid(false);
    setAlternatingRowColors(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFocusPolicy(Qt::NoFocus);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    restyle();
}

void TableWidget::setBorderVisible(bool visible) {
    borderVisible_ = visible;
    restyle();
}

void TableWidget::setBorderRadius(int radius) {
    radius_ = radius;
    restyle();
}

void TableWidget::setRowHeights(int height) {
    verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
    for (int row = 0; row < rowCount(); ++row) {
        setRowHeight(row, height);
    }
}

void TableWidget::restyle() {
    const QString border = borderVisible_ ? QStringLiteral("1px solid #E0E0E0") : QStringLiteral("none");
    setStyleSheet(
        QStringLiteral("QTableWidget { background: white; border: %1; border-radius: %2px; color: #1B1B1B;"
                       " gridline-color: transparent; outline: none; }"
                       "QTableWidget::item { padding-left: 10px; border-bottom: 1px solid #F0F0F0; }"
                       "QTableWidget::item:hover { background: #F5F5F5; }"
                       "QTableWidget::item:selected { background: #EAF2E8; color: #1B1B1B; }"
                       "QHeaderView { background: transparent; }"
                       "QHeaderView::section { background: #F7F7F7; color: #555; border: none;"
                       " border-bottom: 1px solid #E5E5E5; padding: 6px 10px; }"
                       "QHeaderView::section:first { border-top-left-radius: %3px; }"
                       "QHeaderView::section:last { border-top-right-radius: %3px; }"
                       "QTableCornerButton::section { background: #F7F7F7; border: none; }")
            .arg(border)
            .arg(radius_)
            .arg(std::max(0, radius_ - 1)));
}
