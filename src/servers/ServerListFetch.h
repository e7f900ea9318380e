// Fetching the free and the subscription server lists, and the checks on what the user types in
// the server manager. The fetches block (network and settings file) and belong on worker threads;
// the checks are pure.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

enum class ServerListParse { Ok, NotJson, WrongShape };

struct ParsedServerList {
    ServerListParse status = ServerListParse::Ok;
    QStringList servers; // "{server}:{port}" in the answer's order
    std::string error;   // why it failed, for a diagnostic line
    int refused = 0;     // entries left out because edge could not be given them safely
};

// An array of objects each with `server` and `port` (text or number). An empty array, an empty
// object or empty text give an empty list; any other JSON value is the wrong shape. Text that is
// not JSON, holds a number beyond the floating-point range or nests deeper than the JSON bound is
// not JSON. An entry whose supernode line in edge's parameter file would be too long is left out and
// counted: past that length edge would read the rest as options of the list author's choosing.
ParsedServerList parse_server_list(const QByteArray& body);

// The password to send, trimmed, when it is 4 to 8 ASCII digits.
std::optional<QString> accepted_free_password(const QString& typed);

// The custom list check: after trimming the whole text, every line holds exactly one ":"
// (lines are not trimmed); an empty text passes.
bool custom_servers_valid(const QString& text);
// The value stored for a custom list: the trimmed text with its line breaks turned into ",".
QString custom_servers_value(const QString& text);

// What a fetch came to: the message for the tab (empty when the input was refused without one),
// its style, and on success the list that was received and stored.
struct FetchOutcome {
    QString message;
    bool success = false;
    std::optional<QStringList> servers;
};

// GET of the free list for a password; stores `FreeServer` when a list arrives. Failures other
// than a wrong password or an unreadable body also write a diagnostic line.
FetchOutcome fetch_free_servers(const QString& password);

// Stores the trimmed link as `SubLink` first, whatever follows, then fetches it (http and https
// links only) and stores `PlusServer` when a list arrives.
FetchOutcome fetch_plus_servers(const QString& link);
