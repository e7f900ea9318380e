// Address checks on text typed by the user or read from edge's output.
#pragma once

#include <string_view>

// True for an IPv4 or IPv6 address in a range the IANA special-purpose registries mark as not
// globally reachable (10.0.0.0/8, 100.64.0.0/10, 169.254.0.0/16, fc00::/7, fe80::/10 and the like),
// except loopback and the unspecified address. Text that is not a plain address gives false.
bool is_private_ip(std::string_view text);

// Four decimal parts from 0 to 255 of at most three digits each; a leading zero would read as
// octal elsewhere, so it is refused rather than guessed at.
bool is_dotted_ipv4(std::string_view text);
