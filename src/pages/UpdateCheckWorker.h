#pragma once

#include "service/UpdateClient.h"

#include <QObject>

#include <functional>
#include <optional>

// The settings page's version check, run on a thread of its own (start_detached).
class UpdateCheckWorker : public QObject {
    Q_OBJECT
public:
    using Check = std::function<std::optional<ServiceRecord>()>;

    explicit UpdateCheckWorker(Check check);

    void run();

signals:
    void showUpdateSignal(const ServiceRecord& record);
    void show_info_signal(const QString& text, bool success);
    // Always emitted last, with true.
    void update_update_btn_signal(bool enabled);

private:
    Check check_;
};
