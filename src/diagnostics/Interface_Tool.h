// The diagnostics window opened by the connection page's "测试工具" button: peer ping with the
// firewall panel, the LAN-game remedies, and the NAT type test, as three tabs.
#pragma once

#include "widgets/Icons.h"
#include "widgets/SecondaryWindow.h"

class NATTestBox;
class OnlineGameBox;
class PingBox;
class Pivot;
class QStackedWidget;
class QVBoxLayout;

class TestTools : public SecondaryWindow {
    Q_OBJECT
public:
    // The own address on the virtual LAN pre-fills the ping address.
    explicit TestTools(const QString& own_address = {});

    Pivot* pivot;
    QStackedWidget* stackedWidget;
    QVBoxLayout* vBoxLayout;
    ::PingBox* PingBox;
    ::OnlineGameBox* OnlineGameBox;
    NATTestBox* Setting_Interface;

    void addSubInterface(QWidget* widget, const QString& objectName, const QString& text, FluentIcon icon);

public slots:
    void onCurrentIndexChanged(const QString& routeKey);
};
