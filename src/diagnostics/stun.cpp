#include "diagnostics/stun.h"

#include "util/Config.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>

namespace stun {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 20;

Clock::duration seconds(double value) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

// The probe's time or datagrams ran out before a transaction got its answer.
struct OutOfTime : TimeoutError {
    using TimeoutError::TimeoutError;
};

std::mutex trace_mutex;
std::function<void(const std::string&)> trace_sink;

void trace(const std::string& line) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(trace_mutex);
        sink = trace_sink;
    }
    if (sink)
        sink(line);
}

std::uint16_t get16(Bytes data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

void put16(std::vector<std::uint8_t>& data, std::uint16_t value) {
    data.push_back(static_cast<std::uint8_t>(value >> 8));
    data.push_back(static_cast<std::uint8_t>(value));
}

bool is_address_attribute(std::uint16_t type) {
    constexpr std::array known = {MappedAddress,         SourceAddress,  ChangedAddress, XorMappedAddress,
                                  XorMappedAddressDraft, ResponseOrigin, OtherAddress};
    return std::find(known.begin(), known.end(), type) != known.end();
}

// The port and IPv4 address of the address attribute at `at` (value offsets 2 and 4). The XOR-ed
// kinds are undone with the four bytes after the header, which is the magic cookie for RFC 5389
// servers and the start of the transaction ID for the drafts before it.
std::pair<std::string, int> read_address(Bytes data, std::size_t at, bool xored) {
    int port = get16(data, at + 6);
    std::array<std::uint8_t, 4> ip{};
    for (std::size_t i = 0; i < ip.size(); ++i)
        ip[i] = static_cast<std::uint8_t>(data[at + 8 + i] ^ (xored ? data[4 + i] : 0));
    if (xored)
        port ^= get16(data, 4);
    return {std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
                std::to_string(ip[3]),
            port};
}

std::string describe(const std::optional<std::string>& ip, const std::optional<int>& port) {
    return (ip ? *ip : "None") + ":" + (port ? std::to_string(*port) : "None");
}

std::string describe(const TransactionResult& result) {
    return std::string("Resp=") + (result.Resp ? "true" : "false") +
           " External=" + describe(result.ExternalIP, result.ExternalPort) +
           " Source=" + describe(result.SourceIP, result.SourcePort) +
           " Changed=" + describe(result.ChangedIP, result.ChangedPort) + (result.Refused ? " refused" : "") +
           (result.Unchanged ? " unchanged" : "");
}

} // namespace

std::vector<std::string> default_fallback_servers() {
    return {CONFIG::STUN_FALLBACK_SERVERS.begin(), CONFIG::STUN_FALLBACK_SERVERS.end()};
}

void set_trace_sink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(trace_mutex);
    trace_sink = std::move(sink);
}

std::string gen_tran_id() {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, digits.size() - 1);
    std::string id(32, '0');
    for (char& c : id)
        c = digits[pick(engine)];
    return id;
}

TransactionId parse_tran_id(std::string_view hex) {
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    TransactionId id{};
    if (hex.size() != 2 * id.size())
        throw ProbeError("transaction ID must have 32 hexadecimal digits");
    for (std::size_t i = 0; i < id.size(); ++i) {
        const int high = nibble(hex[2 * i]);
        const int low = nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            throw ProbeError("transaction ID must have 32 hexadecimal digits");
        id[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return id;
}

std::vector<std::uint8_t> change_request(std::uint32_t flags) {
    std::vector<std::uint8_t> attribute;
    put16(attribute, ChangeRequest);
    put16(attribute, 4);
    put16(attribute, static_cast<std::uint16_t>(flags >> 16));
    put16(attribute, static_cast<std::uint16_t>(flags));
    return attribute;
}

std::vector<std::uint8_t> build_request(const TransactionId& id,
                                        const std::vector<std::uint8_t>& attributes) {
    std::vector<std::uint8_t> request;
    request.reserve(kHeaderSize + attributes.size());
    put16(request, BindRequestMsg);
    put16(request, static_cast<std::uint16_t>(attributes.size()));
    request.insert(request.end(), id.begin(), id.end());
    request.insert(request.end(), attributes.begin(), attributes.end());
    return request;
}

std::optional<TransactionResult> read_response(Bytes datagram, const TransactionId& id) {
    // Anyone can send anything to the probe's port: only a datagram that carries this transaction's
    // 128 random bits is an answer to it.
    if (datagram.size() < kHeaderSize || !std::equal(id.begin(), id.end(), datagram.begin() + 4))
        return std::nullopt;
    TransactionResult result;
    const std::uint16_t type = get16(datagram, 0);
    if (type == BindErrorResponseMsg) {
        result.Refused = true;
        return result;
    }
    if (type != BindResponseMsg)
        return std::nullopt;

    result.Resp = true;
    std::optional<std::pair<std::string, int>> xor_mapped;
    // The message length and every attribute length come from the sender; each read below is
    // checked against the message and against what was received.
    std::size_t remaining = get16(datagram, 2);
    std::size_t position = kHeaderSize;
    while (remaining != 0) {
        if (remaining < 4 || position + 4 > datagram.size())
            throw ProbeError("STUN attribute walk past the end of the response");
        const std::uint16_t attribute = get16(datagram, position);
        const std::size_t length = get16(datagram, position + 2);
        if (4 + length > remaining)
            throw ProbeError("STUN attribute longer than the message");
        if (position + 4 + length > datagram.size())
            throw ProbeError("STUN attribute cut short by the end of the response");
        if (is_address_attribute(attribute)) {
            if (position + 12 > datagram.size())
                throw ProbeError("STUN address attribute cut short by the end of the response");
            const bool xored = attribute == XorMappedAddress || attribute == XorMappedAddressDraft;
            auto [ip, port] = read_address(datagram, position, xored);
            if (xored) {
                xor_mapped.emplace(std::move(ip), port);
            } else if (attribute == MappedAddress) {
                result.ExternalIP = std::move(ip);
                result.ExternalPort = port;
            } else if (attribute == SourceAddress || attribute == ResponseOrigin) {
                result.SourceIP = std::move(ip);
                result.SourcePort = port;
            } else {
                result.ChangedIP = std::move(ip);
                result.ChangedPort = port;
            }
        }
        // Values are padded to four bytes; a sender that leaves the last padding out of the
        // message is forgiven.
        const std::size_t step = std::min(4 + ((length + 3) & ~std::size_t{3}), remaining);
        position += step;
        remaining -= step;
    }
    // Routers that rewrite addresses inside packets find MAPPED-ADDRESS, never the XOR-ed one.
    if (xor_mapped) {
        result.ExternalIP = std::move(xor_mapped->first);
        result.ExternalPort = xor_mapped->second;
    }
    return result;
}

Probe::Probe(host::UdpSocket& probe_socket, const std::atomic<bool>& stop_flag, double timeout_seconds)
    : socket(probe_socket), stop(stop_flag), attempt_seconds(timeout_seconds),
      deadline_(Clock::now() + seconds(ProbeTimeouts * timeout_seconds)) {}

double Probe::seconds_left() const {
    return std::max(0.0, std::chrono::duration<double>(deadline_ - Clock::now()).count());
}

bool Probe::may_send() const {
    return requests_sent < MaxDatagramsPerProbe && seconds_left() > 0;
}

TransactionResult stun_test(Probe& probe, const std::string& host, std::uint16_t port,
                            const std::vector<std::uint8_t>& attributes,
                            const std::optional<host::Endpoint>& changed_origin) {
    const TransactionId id = parse_tran_id(gen_tran_id());
    const std::vector<std::uint8_t> request = build_request(id, attributes);
    // Where this transaction's sends went; a name may resolve elsewhere at each send.
    std::vector<host::Endpoint> targets;
    for (int send = 0; send < SendsPerTransaction; ++send) {
        if (probe.stop.load())
            return {};
        if (!probe.may_send())
            throw OutOfTime("the NAT test used up its time before " + host + " answered");
        trace("sendto: " + host + ":" + std::to_string(port));
        host::Endpoint target;
        if (!probe.socket.send_to(host, port, request, &target))
            throw UnresolvedServer(host);
        ++probe.requests_sent;
        if (std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);

        // The rest of this send's time is waited out whatever arrives meanwhile; only the answer
        // ends the wait early.
        const double window = std::min(probe.attempt_seconds, probe.seconds_left());
        const bool cut_short = window < probe.attempt_seconds;
        const auto window_end = Clock::now() + seconds(window);
        for (;;) {
            const double left = std::chrono::duration<double>(window_end - Clock::now()).count();
            if (left <= 0 || probe.stop.load())
                break;
            host::Endpoint sender;
            const auto datagram = probe.socket.receive(MaxResponseSize, &sender, left);
            if (!datagram)
                continue;
            trace("recvfrom: " + sender.address + ":" + std::to_string(sender.port));
            const bool from_target = std::find(targets.begin(), targets.end(), sender) != targets.end();
            const bool from_changed = changed_origin && sender == *changed_origin;
            if (!from_target && !from_changed)
                continue;
            auto answer = read_response(*datagram, id);
            if (!answer)
                continue;
            if (answer->Resp && changed_origin && !from_changed) {
                answer->Resp = false;
                answer->Unchanged = true;
            }
            answer->Origin = sender;
            return *answer;
        }
        if (cut_short && !probe.stop.load())
            throw OutOfTime("the NAT test used up its time before " + host + " answered");
    }
    return {};
}

namespace {

struct Classified {
    std::string type;
    TransactionResult reported;
};

// A classic test needs a second address and a second port to answer from; a server that names
// none, or names its own address or port, answers every "change" from where it was asked.
bool names_another_address(const TransactionResult& test1) {
    return test1.ChangedIP && test1.ChangedPort && test1.Origin &&
           *test1.ChangedIP != test1.Origin->address && *test1.ChangedPort != test1.Origin->port;
}

// Tests 2, 1 on the changed address and 3 after an answered Test 1. Every change request names the
// origin its answer must come from, so a server that ignores the change cannot pass for a cone.
Classified classify(Probe& probe, const TransactionResult& test1) {
    const Classified unsupported{std::string(Unsupported), test1};
    if (!names_another_address(test1))
        return unsupported;
    const host::Endpoint primary = *test1.Origin;
    const host::Endpoint changed{*test1.ChangedIP, static_cast<std::uint16_t>(*test1.ChangedPort)};
    const auto local_ip = host::local_address_toward(primary.address, primary.port);
    const bool behind_nat = !(test1.ExternalIP && local_ip && *test1.ExternalIP == *local_ip);

    trace("Do Test2");
    TransactionResult ret =
        stun_test(probe, primary.address, primary.port, change_request(ChangeIpAndPort), changed);
    if (ret.Refused || ret.Unchanged)
        return unsupported;
    if (ret.Resp)
        return {std::string(behind_nat ? FullCone : OpenInternet), ret};
    if (!behind_nat)
        return {std::string(SymmetricUDPFirewall), ret};

    trace("Do Test1");
    ret = stun_test(probe, changed.address, changed.port, {});
    if (ret.Refused)
        return unsupported;
    if (!ret.Resp)
        return {std::string(ChangedAddressError), ret};
    if (ret.ExternalIP != test1.ExternalIP || ret.ExternalPort != test1.ExternalPort)
        return {std::string(SymmetricNAT), ret};

    trace("Do Test3");
    ret = stun_test(probe, changed.address, changed.port, change_request(ChangePort),
                    host::Endpoint{changed.address, primary.port});
    if (ret.Refused || ret.Unchanged)
        return unsupported;
    return {std::string(ret.Resp ? RestricNAT : RestricPortNAT), ret};
}

} // namespace

std::pair<std::string, TransactionResult> get_nat_type(Probe& probe, const std::string& host,
                                                       std::uint16_t port,
                                                       const std::vector<std::string>& fallback_servers) {
    const bool use_fallback = host.empty();
    const std::vector<std::string> servers = use_fallback ? fallback_servers : std::vector<std::string>{host};
    // The first server that answered but cannot test; with the fallback list the next is tried.
    std::optional<Classified> cannot_test;
    std::optional<Classified> found;
    std::size_t unresolved = 0;
    trace("Do Test1");
    for (const std::string& server : servers) {
        if (use_fallback)
            trace("Trying STUN host: " + server);
        TransactionResult test1;
        try {
            test1 = stun_test(probe, server, port, {});
        } catch (const OutOfTime&) {
            break; // nothing more answered in time: what was measured stands
        } catch (const UnresolvedServer&) {
            ++unresolved;
            continue;
        }
        if (!test1.Resp && !test1.Refused)
            continue;
        try {
            Classified outcome = test1.Resp ? classify(probe, test1)
                                            : Classified{std::string(Unsupported), TransactionResult{}};
            if (outcome.type != Unsupported) {
                found = std::move(outcome);
                break;
            }
            if (!cannot_test)
                cannot_test = std::move(outcome);
        } catch (const OutOfTime&) {
            if (!cannot_test)
                throw;
            break;
        }
    }
    if (!found && !cannot_test && !servers.empty() && unresolved == servers.size())
        throw UnresolvedServer(use_fallback ? "no STUN server could be resolved" : host);
    Classified result = found         ? std::move(*found)
                        : cannot_test ? std::move(*cannot_test)
                                      : Classified{std::string(Blocked), TransactionResult{}};
    trace("Result: " + describe(result.reported));
    return {std::move(result.type), std::move(result.reported)};
}

IpInfo get_ip_info(const std::string& host, std::uint16_t port, const std::atomic<bool>& stop,
                   const ProbeOptions& options) {
    // The fixed local port is shared through address reuse, and on Windows a second socket on it
    // takes the datagrams meant for the first: a probe abandoned by its window would swallow the
    // replies to the next one. One probe at a time holds the port; an abandoned one sees its stop
    // flag between sends and lets the next have it soon.
    static std::mutex port_mutex;
    const std::lock_guard port_lock(port_mutex);
    host::UdpSocket socket; // closed by its destructor on every path
    socket.open(options.local_address, options.local_port, options.timeout_seconds);
    Probe probe(socket, stop, options.timeout_seconds);
    auto [type, reported] = get_nat_type(probe, host, port, options.fallback_servers);
    socket.close();
    return {std::move(type), std::move(reported.ExternalIP), reported.ExternalPort, probe.requests_sent};
}

} // namespace stun
