#include "pages/Interface_Setting.h"

#include "pages/SettingCard.h"

#include <QVBoxLayout>

Interface_Setting::Interface_Setting(QWidget* parent) : QFrame(parent) {
    vBoxLayout = new QVBoxLayout(this);
    vBoxLayout->setContentsMargins(0, 10, 0, 0);
    vBoxLayout->setSpacing(0);
    settingCard = new SettingCard(this);
    vBoxLayout->addWidget(settingCard, 0, Qt::AlignTop);
}
