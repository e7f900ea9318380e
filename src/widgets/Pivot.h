#pragma once

#include "widgets/Icons.h"

#include <QIcon>
#include <QMap>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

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
