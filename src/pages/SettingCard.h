#pragma once

#include "config/edge_conf.h"

#include "widgets/GroupedSettingCard.h"

#include "pages/UpdateCheckWorker.h"

#include <set>
#include <string>

class FocusTextEdit;
class SwitchButton;
class TransparentPushButton;

// The settings page's card: four switches stored at once, the update check, and the editor of
// the extra edge options (those the connection page does not manage).
class SettingCard : public GroupedSettingCard {
    Q_OBJECT
public:
    explicit SettingCard(QWidget* parent = nullptr);

    SwitchButton* AutoRun_CheckBox;
    SwitchButton* WatchDog_CheckBox;
    SwitchButton* PreventSleep_CheckBox;
    SwitchButton* MemberNotice_CheckBox;
    TransparentPushButton* CheckUpdate_Btn;
    FocusTextEdit* MoreParam;

    // The options the editor showed at its last load, in file order, and the text it was given.
    EdgeConf config;
    std::set<std::string> user_keys;
    QString config_text;

    // What the update button asks; tests replace it.
    UpdateCheckWorker::Check update_check;

    void load_config();

signals:
    void show_info_signal(const QString& text, bool success);
    void update_update_btn_signal(bool enabled);
    void showUpdateSignal(const ServiceRecord& record);

public slots:
    void on_AutoRun_changed(bool state);
    void on_WatchDog_changed(bool state);
    void on_PreventSleep_changed(bool state);
    void on_MemberNotice_changed(bool state);
    void on_CheckUpdate_changed();
    void show_update_message(const ServiceRecord& record);
    void save_more_param();

private:
    SwitchButton* make_switch(bool checked);
};
