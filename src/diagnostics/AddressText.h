// Address checks of the peer ping: what the user may ping, and the own address with its last
// number taken off, for the user to complete.
#pragma once

#include <QString>

// A dotted-decimal IPv4 address (four parts, each 0-255, no leading zeros) or an IPv6 address in
// any standard text form, optionally with a zone ("fe80::1%eth0"). Surrounding white space fails.
bool is_ip_addr(const QString& text);

// Text ending in a dot and decimal digits loses the digits and keeps the dot ("10.0.0.5" gives
// "10.0.0."); any other text comes back unchanged.
QString trim_ip(const QString& text);
