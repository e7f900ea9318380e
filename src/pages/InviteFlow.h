// The two ends of an invite on screen: the "加入邀请" box, which shows what joining would change and
// joins only when the user confirms, and copying this machine's invite to the clipboard.
#pragma once

#include "edge/Invite.h"

#include "widgets/MessageBox.h"

#include <optional>

class LineEdit;

class InviteBox : public MessageBox {
    Q_OBJECT
public:
    // text: a link or a chat line holding one, as pasted or handed over; may be empty.
    explicit InviteBox(const QString& text, QWidget* parent = nullptr);

    LineEdit* linkEdit;
    // The invite the field holds now, when it passes every check.
    const std::optional<Invite>& invite() const { return invite_; }

private:
    // Re-reads the field: the changes when it holds a valid invite, else why not; the confirm
    // button follows.
    void refresh();
    // Read once: the box is modal, so the file cannot change while it is open.
    const EdgeConf current_;
    std::optional<Invite> invite_;
};

// Pasted text is cut at this many characters before it is read; a link is far shorter.
constexpr int max_invite_field_chars = 4096;

// Asks whether the key goes into the invite (only when the file has one), then puts the chat line
// with the link on the clipboard. Returns the message for the user.
QString copy_invite_to_clipboard(QWidget* parent);
