#pragma once

#include "widgets/HeaderCard.h"
#include "widgets/Icons.h"

class QHBoxLayout;
class QLabel;

// One row of a grouped setting card: icon, title, description under the title, control at the right.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(FluentIcon icon, const QString& title, const QString& description, QWidget* control,
               int stretch, QWidget* parent);

    QLabel* iconLabel() const { return iconLabel_; }
    QLabel* titleLabel() const { return titleLabel_; }
    // Plain or rich text, as set by the caller (the format is detected automatically).
    QLabel* descriptionLabel() const { return descriptionLabel_; }
    QWidget* control() const { return control_; }
    QHBoxLayout* rowLayout() const { return rowLayout_; }

private:
    QLabel* iconLabel_;
    QLabel* titleLabel_;
    QLabel* descriptionLabel_;
    QWidget* control_;
    QHBoxLayout* rowLayout_;
};

// A card of setting rows divided by lines, under an optional header.
class GroupedSettingCard : public HeaderCard {
    Q_OBJECT
public:
    explicit GroupedSettingCard(const QString& title = {}, QWidget* parent = nullptr);

    // Appends a row; the control is laid out with the given stretch factor beside the texts.
    SettingRow* addGroup(FluentIcon icon, const QString& title, const QString& description, QWidget* control,
                         int stretch = 0);
    QList<SettingRow*> rows() const { return rows_; }

private:
    QList<SettingRow*> rows_;
};
