// Classic STUN (RFC 3489) NAT-type probe: Binding Requests with and without CHANGE-REQUEST over one
// UDP socket bound to one local port, so that every test shares one NAT mapping.
// Qt-free and free of system socket calls: everything goes through host::UdpSocket.
//
// Errors: a probe that cannot finish throws. A send that did not complete within the socket's
// time-out throws stun::TimeoutError; every other failure (a malformed or unknown response, a
// missing CHANGED-ADDRESS, a bind or send failure) throws another std::exception, ProbeError for
// the protocol faults and host::NetError for socket faults. Callers catch TimeoutError first.
#pragma once

#include "host/host.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stun {

using TimeoutError = host::NetTimeout;

struct ProbeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// NAT types, as shown to the user.
inline constexpr std::string_view Blocked = "Blocked";
inline constexpr std::string_view OpenInternet = "Open Internet";
inline constexpr std::string_view FullCone = "Full Cone";
inline constexpr std::string_view SymmetricUDPFirewall = "Symmetric UDP Firewall";
inline constexpr std::string_view RestricNAT = "Restric NAT";
inline constexpr std::string_view RestricPortNAT = "Restric Port NAT";
inline constexpr std::string_view SymmetricNAT = "Symmetric NAT";
inline constexpr std::string_view ChangedAddressError = "Meet an error, when do Test1 on Changed IP and Port";

// Message types the probe knows; any other type in a response ends the probe.
inline constexpr std::uint16_t BindRequestMsg = 0x0001;
inline constexpr std::uint16_t BindResponseMsg = 0x0101;
inline constexpr std::uint16_t BindErrorResponseMsg = 0x0111;
inline constexpr std::uint16_t SharedSecretRequestMsg = 0x0002;
inline constexpr std::uint16_t SharedSecretResponseMsg = 0x0102;
inline constexpr std::uint16_t SharedSecretErrorResponseMsg = 0x0112;

inline constexpr std::uint16_t MappedAddress = 0x0001;
inline constexpr std::uint16_t ChangeRequest = 0x0003;
inline constexpr std::uint16_t SourceAddress = 0x0004;
inline constexpr std::uint16_t ChangedAddress = 0x0005;

inline constexpr std::uint32_t ChangeIpAndPort = 0x00000006;
inline constexpr std::uint32_t ChangePort = 0x00000002;

inline constexpr std::size_t MaxResponseSize = 2048;

using TransactionId = std::array<std::uint8_t, 16>;

// The outcome of one transaction; every address is absent until a response carries it.
struct TransactionResult {
    bool Resp = false;
    std::optional<std::string> ExternalIP;
    std::optional<int> ExternalPort;
    std::optional<std::string> SourceIP;
    std::optional<int> SourcePort;
    std::optional<std::string> ChangedIP;
    std::optional<int> ChangedPort;

    bool operator==(const TransactionResult&) const = default;
};

struct IpInfo {
    std::string nat_type;
    std::optional<std::string> external_ip;
    std::optional<int> external_port;
};

std::vector<std::string> default_fallback_servers();

// Everything a test may want to shorten or redirect; the defaults are the product's.
struct ProbeOptions {
    std::string local_address = "0.0.0.0";
    std::uint16_t local_port = 54320;
    double timeout_seconds = 2.0;
    // Tried in order, on the requested port, when the probe is given no host.
    std::vector<std::string> fallback_servers = default_fallback_servers();
};

// Opens the socket, classifies, closes the socket. An empty host means "use the fallback servers".
IpInfo get_ip_info(const std::string& host, std::uint16_t port, const std::atomic<bool>& stop,
                   const ProbeOptions& options = {});

// The NAT type and the result of the last transaction performed.
std::pair<std::string, TransactionResult> get_nat_type(host::UdpSocket& socket, const std::string& host,
                                                       std::uint16_t port, const std::atomic<bool>& stop,
                                                       const std::vector<std::string>& fallback_servers);

// attributes: empty or one CHANGE-REQUEST attribute (change_request()).
TransactionResult stun_test(host::UdpSocket& socket, const std::string& host, std::uint16_t port,
                            const std::vector<std::uint8_t>& attributes, const std::atomic<bool>& stop);

// 32 hexadecimal digits (uppercase), uniformly random.
std::string gen_tran_id();

// ---- Wire format -------------------------------------------------------------------------

std::vector<std::uint8_t> change_request(std::uint32_t flags);
std::vector<std::uint8_t> build_request(const TransactionId& id, const std::vector<std::uint8_t>& attributes);
TransactionId parse_tran_id(std::string_view hex);

// The verdict on one received datagram: nothing when it is not accepted (a known type other than a
// Binding Response, or another transaction's), the filled result when it is. Throws ProbeError for
// a type outside the known six and for an attribute walk that would leave the datagram.
std::optional<TransactionResult> read_response(const std::vector<std::uint8_t>& datagram,
                                               const TransactionId& id);

// ---- Trace -------------------------------------------------------------------------------

// Debug lines of the probe ("sendto: ...", "Do Test1", ...). No sink is set by default, so they
// go nowhere; a sink may be called from any thread that runs a probe.
void set_trace_sink(std::function<void(const std::string&)> sink);

} // namespace stun
