#pragma once

#include <QFrame>

class QVBoxLayout;
class SettingCard;

// The third page of the main window: one card of settings.
class Interface_Setting : public QFrame {
    Q_OBJECT
public:
    explicit Interface_Setting(QWidget* parent = nullptr);

    QVBoxLayout* vBoxLayout;
    SettingCard* settingCard;
};
