// Classic STUN (RFC 3489) NAT-type probe: Binding Requests with and without CHANGE-REQUEST over one
// UDP socket bound to one local port, so that every test shares one NAT mapping. It also reads the
// answers of RFC 5389/5780 servers, and tells a server that cannot run the tests (most public ones
// today) from a NAT type, instead of guessing.
// Qt-free and free of system socket calls: everything goes through host::UdpSocket.
//
// Bounds: a transaction sends at most SendsPerTransaction datagrams, one per socket time-out; a
// whole probe sends at most MaxDatagramsPerProbe and ends within ProbeTimeouts socket time-outs,
// whatever the server does.
//
// Errors: a probe that cannot finish throws. A send that did not complete within the socket's
// time-out, or a probe that used up its time before it could classify, throws stun::TimeoutError;
// every other failure (a response to this transaction whose attributes leave the datagram, a bind
// or send failure) throws another std::exception, ProbeError for the protocol faults and
// host::NetError for socket faults. Callers catch TimeoutError first.
#pragma once

#include "host/host.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

// No server to ask: none of the names could be resolved. That says nothing about the user's NAT,
// so it is never given as a NAT type.
struct UnresolvedServer : ProbeError {
    using ProbeError::ProbeError;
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
// The server answers but cannot run the tests: it refuses or ignores CHANGE-REQUEST, or names no
// other address and port to answer from.
inline constexpr std::string_view Unsupported = "服务器不支持NAT类型检测";

// Message types of RFC 3489. Only a Binding Response or Binding Error Response to the transaction
// is taken; every other datagram is ignored.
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
// RFC 5389/5780 servers: the mapped address XOR-ed with the first four bytes after the header
// (0x0020; 0x8020 in the drafts before RFC 5389, still sent by some servers), where the answer
// came from, and the other address and port the server answers a change from.
inline constexpr std::uint16_t XorMappedAddress = 0x0020;
inline constexpr std::uint16_t XorMappedAddressDraft = 0x8020;
inline constexpr std::uint16_t ResponseOrigin = 0x802B;
inline constexpr std::uint16_t OtherAddress = 0x802C;

inline constexpr std::uint32_t ChangeIpAndPort = 0x00000006;
inline constexpr std::uint32_t ChangePort = 0x00000002;

inline constexpr std::size_t MaxResponseSize = 2048;

inline constexpr int SendsPerTransaction = 4;
inline constexpr int MaxDatagramsPerProbe = 30;
inline constexpr int ProbeTimeouts = 12;

using TransactionId = std::array<std::uint8_t, 16>;

// The outcome of one transaction; every address is absent until a response carries it.
// MAPPED-ADDRESS or XOR-MAPPED-ADDRESS (which wins) fill External*, SOURCE-ADDRESS or
// RESPONSE-ORIGIN fill Source*, CHANGED-ADDRESS or OTHER-ADDRESS fill Changed*.
struct TransactionResult {
    bool Resp = false;
    std::optional<std::string> ExternalIP;
    std::optional<int> ExternalPort;
    std::optional<std::string> SourceIP;
    std::optional<int> SourcePort;
    std::optional<std::string> ChangedIP;
    std::optional<int> ChangedPort;
    // A Binding Error Response: the server refuses this request.
    bool Refused = false;
    // A change request answered from the address it was sent to: the server ignored the change.
    bool Unchanged = false;
    // Where the accepted answer came from.
    std::optional<host::Endpoint> Origin;

    bool operator==(const TransactionResult&) const = default;
};

struct IpInfo {
    std::string nat_type;
    std::optional<std::string> external_ip;
    std::optional<int> external_port;
    // Datagrams the probe sent, for the record of what it costs a server.
    int requests_sent = 0;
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

// One probe's socket, stop flag and limits, shared by all of its transactions.
class Probe {
public:
    Probe(host::UdpSocket& socket, const std::atomic<bool>& stop, double timeout_seconds);

    host::UdpSocket& socket;
    const std::atomic<bool>& stop;
    // How long each send is waited for before the next one.
    const double attempt_seconds;
    int requests_sent = 0;

    // The seconds left of the probe's time, never below zero.
    double seconds_left() const;
    // False once the probe's datagrams or time are used up.
    bool may_send() const;

private:
    std::chrono::steady_clock::time_point deadline_;
};

// The NAT type and the result of the transaction whose mapped address the probe reports.
std::pair<std::string, TransactionResult> get_nat_type(Probe& probe, const std::string& host,
                                                       std::uint16_t port,
                                                       const std::vector<std::string>& fallback_servers);

// attributes: empty or one CHANGE-REQUEST attribute (change_request()). changed_origin: for a
// change request, the address and port the server must answer from; an answer from where the
// request went means the server ignored the change (Unchanged). Datagrams from anywhere else, for
// other transactions or of other kinds are ignored while the transaction waits.
// Throws TimeoutError when the probe's time or datagrams run out before an answer.
TransactionResult stun_test(Probe& probe, const std::string& host, std::uint16_t port,
                            const std::vector<std::uint8_t>& attributes,
                            const std::optional<host::Endpoint>& changed_origin = std::nullopt);

// 32 hexadecimal digits (uppercase), uniformly random.
std::string gen_tran_id();

// ---- Wire format -------------------------------------------------------------------------

std::vector<std::uint8_t> change_request(std::uint32_t flags);
std::vector<std::uint8_t> build_request(const TransactionId& id, const std::vector<std::uint8_t>& attributes);
TransactionId parse_tran_id(std::string_view hex);

// The verdict on one received datagram, a pure function of its bytes: nothing when it is not for
// this transaction (too short, another transaction's, not a Binding Response or Binding Error
// Response); Refused for a Binding Error Response; Resp and the addresses for a Binding Response.
// Attribute values are padded to four bytes; unknown attributes are skipped. Throws ProbeError for
// a response to this transaction whose attributes leave the message or the datagram.
std::optional<TransactionResult> read_response(std::span<const std::uint8_t> datagram,
                                               const TransactionId& id);

// ---- Trace -------------------------------------------------------------------------------

// Debug lines of the probe ("sendto: ...", "Do Test1", ...). No sink is set by default, so they
// go nowhere; a sink may be called from any thread that runs a probe.
void set_trace_sink(std::function<void(const std::string&)> sink);

} // namespace stun
