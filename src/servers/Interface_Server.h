// The server manager window: the free list fetched with a password, the donors' subscription list
// and the user's own list, one tab each, every list stored in the settings file under its own key.
#pragma once

#include "widgets/SecondaryWindow.h"

#include <QFrame>

class HyperlinkButton;
class LineEdit;
class Pivot;
class PushButton;
class QLabel;
class QStackedWidget;
class TextEdit;
class TransparentPushButton;

class FreeServer : public QFrame {
    Q_OBJECT
public:
    explicit FreeServer(QWidget* parent = nullptr);

    QLabel* QRCode;
    QLabel* IntroText;
    LineEdit* PassEdit;
    PushButton* PassBtn;
    TextEdit* FreeServerList;

public slots:
    void GetFreeServer();

signals:
    void update_freeserver_signal(const QString& text);
    void update_btn_signal(bool enabled);
    void show_info_signal(const QString& message, bool success);
};

class PlusServer : public QFrame {
    Q_OBJECT
public:
    explicit PlusServer(QWidget* parent = nullptr);

    QLabel* SubLabel;
    HyperlinkButton* DonateLink;
    LineEdit* SubLink;
    PushButton* SubBtn;
    TextEdit* PlusServers_Edit;

public slots:
    void GetPlusServer();

signals:
    void update_plusserver_signal(const QString& text);
    void update_btn_signal(bool enabled);
    void show_info_signal(const QString& message, bool success);
};

class CustomServer : public QFrame {
    Q_OBJECT
public:
    explicit CustomServer(QWidget* parent = nullptr);

    QLabel* FormatLabel;
    TransparentPushButton* SaveBtn;
    TextEdit* CustomServers_Edit;

public slots:
    void GetCustomServer();

signals:
    void show_info_signal(const QString& message, bool success);
};

class MangeServers : public SecondaryWindow {
    Q_OBJECT
public:
    explicit MangeServers(QWidget* parent = nullptr);

    Pivot* pivot;
    QStackedWidget* stackedWidget;
    ::FreeServer* FreeServer;
    ::PlusServer* PlusServer;
    ::CustomServer* CustomServer;

signals:
    void closed_signal();

protected:
    void closeEvent(QCloseEvent* event) override;
};
