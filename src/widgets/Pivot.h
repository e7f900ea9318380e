#pragma once

#include "widgets/Icons.h"

#include <QIcon>
#include <QMap>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QStackedWidget;

// Segmented tab bar: a row of text tabs, the selected one underlined in the theme colour.
// Tabs are addressed by route key.
class Pivot : public QWidget {
    Q_OBJECT
public:
    explicit Pivot(QWidget* parent = nullptr);

    // Appends a tab. The first tab added becomes current without emitting currentItemChanged.
    QAbstractButton* addItem(const QString& routeKey, const QString& text, const QIcon& icon = {});
    QAbstractButton* addItem(const QString& routeKey, const QString& text, FluentIcon icon);

    // Selects the tab; emits currentItemChanged when the selection changes. Unknown keys are ignored.
    void setCurrentItem(const QString& routeKey);
    QString currentRouteKey() const;

    QAbstractButton* item(const QString& routeKey) const;
    QStringList routeKeys() const;

signals:
    void currentItemChanged(const QString& routeKey);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void select(const QString& routeKey, bool notify);

    QHBoxLayout* layout_;
    QButtonGroup* group_;
    QMap<QString, QAbstractButton*> items_;
    QStringList order_;
    QString current_;
};

// The tab bar drives a page stack: a page is registered under its object name as route key, and
// the stack shows the page whose object name is the selected key.
void add_pivot_page(Pivot* pivot, QStackedWidget* stack, QWidget* page, const QString& routeKey,
                    const QString& text, FluentIcon icon);
// Only the stack's own pages count: the tab bar's buttons and the pages' children can carry the
// same names.
void show_pivot_page(QStackedWidget* stack, const QString& routeKey);
