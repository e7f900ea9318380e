#pragma once

#include <QTableWidget>

// Table with a rounded border, light header and uniform row heights.
class TableWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit TableWidget(QWidget* parent = nullptr);

    void setBorderVisible(bool visible);
    void setBorderRadius(int radius);
    int borderRadius() const { return radius_; }
    // Every row, present and future, gets this height.
    void setRowHeights(int height);

private:
    void restyle();

    bool borderVisible_ = false;
    int radius_ = 8;
};
