// A switch whose new state is stored at once.
#pragma once

#include <QSignalBlocker>
#include <QString>

#include <functional>

class QWidget;

// Runs save. When it throws, the reason goes to the diagnostic lines and onto the widget's window
// as "保存失败：…", and the result is false.
bool saved_or_reported(QWidget* widget, const std::function<void()>& save);

// On a failed save the switch is put back without a second save: a switch must not show a state
// the next start will not have.
template <typename Switch>
void save_or_put_back(Switch* button, bool state, const std::function<void()>& save) {
    if (saved_or_reported(button, save))
        return;
    const QSignalBlocker quiet(button);
    button->setChecked(!state);
}
