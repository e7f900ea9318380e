// The connection page: the supernode server, the virtual LAN IP or automatic assignment, the group
// name, and below them the start/stop controller. It opens with what edge's parameter file holds.
#pragma once

#include "edge/ConnectionTrouble.h"

#include "widgets/HeaderCard.h"

#include <QFrame>
#include <QPointer>

#include <string>

class Card_Buttons;
class EdgeSession;
class CheckBox;
class CopyLineEdit;
class EditableComboBox;
class HyperlinkButton;
class QLabel;
class IconBadge;
class InfoBar;
class MangeServers;
class ServersPingBox;
class TransparentToolButton;

class Card_Server : public HeaderCard {
    Q_OBJECT
public:
    explicit Card_Server(QWidget* parent = nullptr);

    IconBadge* run_status;
    HyperlinkButton* get_server_link;
    TransparentToolButton* server_pingbox;
    EditableComboBox* Server_Edit;
    TransparentToolButton* manage_server_label;
    QPointer<MangeServers> MangeServersWindow;
    QPointer<ServersPingBox> ServersPingBoxWindow;

signals:
    // A secondary window was opened from this card.
    void secondary_window_opened();

public slots:
    // Refills the box from the merged server list; the first entry becomes the current one.
    void update_combobox();
    // Each click opens a new window; earlier ones stay open until closed.
    void open_server_manage_window();
    void open_server_pingbox_window();
    // Makes the entry the current server, adding it to the list when it is not there.
    void choose_server(const QString& entry);
};

class Card_LanIP : public HeaderCard {
    Q_OBJECT
public:
    explicit Card_LanIP(QWidget* parent = nullptr);

    CheckBox* make_dhcp_btn;
    CopyLineEdit* vlanip_edit;
    // What the field held just before automatic assignment was last switched on.
    QString vlanip_edit_prev_value;

public slots:
    void on_dhcp_toggle(bool checked);
};

class Card_GroupName : public HeaderCard {
    Q_OBJECT
public:
    explicit Card_GroupName(QWidget* parent = nullptr);

    CopyLineEdit* groupname_edit;
    // "未加密" without a key, else the cipher; its tooltip says what that means.
    QLabel* encryption_mark;
    TransparentToolButton* copy_invite_btn;
    TransparentToolButton* join_invite_btn;

    // From what edge reported in its output (reported_cipher), or before it has ("") from the key in
    // edge's parameter file.
    void show_encryption(const std::string& reported = "");
};

class Interface_Main : public QFrame {
    Q_OBJECT
public:
    explicit Interface_Main(EdgeSession& session, QWidget* parent = nullptr);

    ::Card_Server* Card_Server;
    ::Card_LanIP* Card_LanIP;
    ::Card_GroupName* Card_GroupName;
    ::Card_Buttons* Card_Buttons;

private:
    // The fields as the parameter file holds them.
    void load_fields();
    void on_edge_line(const QString& line);
    // The state bar follows the trouble state: one bar while it lasts, none after.
    void show_trouble();

    ConnectionTrouble trouble_;
    QPointer<InfoBar> trouble_bar_;

public slots:
    // What the start/stop button does: starts edge with the inputs on screen, or stops it.
    void start_or_stop();
    // The diagnostics window, opened on its Ping page with the address filled in.
    void open_ping(const QString& address);
    // The "加入邀请" box with text (a link, a chat line or nothing); on confirmation the invite's
    // fields are written to the parameter file and shown, and edge is not started. True when joined.
    bool join_invite(const QString& text);
    // This machine's invite to the clipboard, with a notice saying so or why not.
    void copy_invite();

signals:
    // A secondary window was opened from one of the page's cards.
    void secondary_window_opened();
    // What edge's error lines say about the connection, in a few words; "" when nothing.
    void trouble_changed(const QString& short_text);
};

// The text the virtual-IP field shows while automatic assignment waits for an address.
inline const QString kAutoAssignPlaceholder = QStringLiteral("等待自动分配");
