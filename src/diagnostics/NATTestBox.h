// The NAT test tab of the diagnostics window: the STUN probe against a server the user picks, on a
// worker thread, under a time limit for the whole test.
#pragma once

#include "diagnostics/stun.h"

#include <QFrame>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class EditableComboBox;
class HeaderCard;
class PushButton;
class QLabel;
class QTimer;
class TextEdit;

// One probe: host ("" for the fallback servers), port and the stop flag. The default is the real
// probe with the product's local port and time-outs; tests put their own in.
using StunProbe =
    std::function<stun::IpInfo(const std::string& host, std::uint16_t port, const std::atomic<bool>& stop)>;

// "NAT类型：…\n外网IP：…\n外网端口：…", an absent address or port written as "无", and a last line
// with the P2P verdict for a NAT type, or a hint to pick another server when this one cannot test.
QString nat_result_text(const stun::IpInfo& info);

class StunWorker : public QThread {
    Q_OBJECT
public:
    StunWorker(int timeout, const QString& server, StunProbe probe = {});

    const QString server;
    // Seconds. The probe's own socket time-outs bound each step; the page's timer bounds the test.
    const int timeout;

    void stop();

signals:
    // The result text; nothing is emitted once the worker has been told to stop.
    void finished(const QString& result);

protected:
    void run() override;

private:
    QString probe_text();

    std::atomic<bool> _stop{false};
    StunProbe probe_;
};

class NATTestBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int kTestLimitSeconds = 20;

    explicit NATTestBox(QWidget* parent = nullptr, StunProbe probe = {});
    ~NATTestBox() override;

    QLabel* StunServerLabel;
    EditableComboBox* StunServerEdit;
    PushButton* StunTestBtn;
    TextEdit* StunTestResult;
    HeaderCard* NATDescriptionCard;
    QLabel* descriptionLabel;
    QPointer<StunWorker> worker;
    QTimer* timeout_timer;

    // The limit for a whole test, in milliseconds; tests shorten it.
    void set_time_limit_ms(int ms) { time_limit_ms_ = ms; }

public slots:
    void start_stun_test();
    void on_stun_result(const QString& result);
    void on_timeout();

private:
    // Tells the current worker to stop and cuts it off from the page; it releases itself once its
    // thread has ended.
    void abandon_worker();

    StunProbe probe_;
    int time_limit_ms_ = kTestLimitSeconds * 1000;
    // Results carry the number of the test they belong to; any other number is a late one.
    quint64 test_number_ = 0;
};
