#include "diagnostics/stun.h"

#include "util/Config.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace stun {

namespace {

constexpr std::size_t kHeaderSize = 20;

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

std::uint16_t get16(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

void put16(std::vector<std::uint8_t>& data, std::uint16_t value) {
    data.push_back(static_cast<std::uint8_t>(value >> 8));
    data.push_back(static_cast<std::uint8_t>(value));
}

bool known_message_type(std::uint16_t type) {
    constexpr std::array known = {BindRequestMsg,          BindResponseMsg,
                                  BindErrorResponseMsg,    SharedSecretRequestMsg,
                                  SharedSecretResponseMsg, SharedSecretErrorResponseMsg};
    return std::find(known.begin(), known.end(), type) != known.end();
}

std::string dotted(const std::vector<std::uint8_t>& data, std::size_t at) {
    return std::to_string(data[at]) + "." + std::to_string(data[at + 1]) + "." +
           std::to_string(data[at + 2]) + "." + std::to_string(data[at + 3]);
}

std::string describe(const std::optional<std::string>& ip, const std::optional<int>& port) {
    return (ip ? *ip : "None") + ":" + (port ? std::to_string(*port) : "None");
}

std::string describe(const TransactionResult& result) {
    return std::string("Resp=") + (result.Resp ? "true" : "false") +
           " External=" + describe(result.ExternalIP, result.ExternalPort) +
           " Source=" + describe(result.SourceIP, result.SourcePort) +
           " Changed=" + describe(result.ChangedIP, result.ChangedPort);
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

std::optional<TransactionResult> read_response(const std::vector<std::uint8_t>& datagram,
                                               const TransactionId& id) {
    if (datagram.size() < 2)
        throw ProbeError("response too short to carry a message type");
    const std::uint16_t type = get16(datagram, 0);
    if (!known_message_type(type))
        throw ProbeError("unknown STUN message type " + std::to_string(type));
    if (type != BindResponseMsg || datagram.size() < kHeaderSize ||
        !std::equal(id.begin(), id.end(), datagram.begin() + 4))
        return std::nullopt;

    TransactionResult result;
    result.Resp = true;
    // The message length and every attribute length come from the sender; each read below is
    // checked against what was received, so a lying length ends the probe instead of reading on.
    long remaining = get16(datagram, 2);
    std::size_t position = kHeaderSize;
    while (remaining != 0) {
        if (remaining < 0 || position + 4 > datagram.size())
            throw ProbeError("STUN attribute walk past the end of the response");
        const std::uint16_t attribute = get16(datagram, position);
        const std::size_t length = get16(datagram, position + 2);
        if (attribute == MappedAddress || attribute == SourceAddress || attribute == ChangedAddress) {
            if (position + 12 > datagram.size())
                throw ProbeError("STUN address attribute cut short by the end of the response");
            const int port = get16(datagram, position + 6);
            std::string ip = dotted(datagram, position + 8);
            if (attribute == MappedAddress) {
                result.ExternalIP = std::move(ip);
                result.ExternalPort = port;
            } else if (attribute == SourceAddress) {
                result.SourceIP = std::move(ip);
                result.SourcePort = port;
            } else {
                result.ChangedIP = std::move(ip);
                result.ChangedPort = port;
            }
        }
        position += 4 + length;
        remaining -= static_cast<long>(4 + length);
    }
    return result;
}

TransactionResult stun_test(host::UdpSocket& socket, const std::string& host, std::uint16_t port,
                            const std::vector<std::uint8_t>& attributes, const std::atomic<bool>& stop) {
    const TransactionId id = parse_tran_id(gen_tran_id());
    const std::vector<std::uint8_t> request = build_request(id, attributes);
    const TransactionResult no_response;
    // Each pass of the outer loop is one attempt cycle: a send and up to three re-sends. A datagram
    // that is not accepted starts a new cycle with the same request.
    for (;;) {
        int resends = 3;
        for (;;) {
            if (stop.load())
                return no_response;
            trace("sendto: " + host + ":" + std::to_string(port));
            if (!socket.send_to(host, port, request))
                return no_response;
            host::Endpoint sender;
            const auto datagram = socket.receive(MaxResponseSize, &sender);
            if (!datagram) {
                if (resends-- > 0)
                    continue;
                return no_response;
            }
            trace("recvfrom: " + sender.address + ":" + std::to_string(sender.port));
            if (auto accepted = read_response(*datagram, id))
                return *accepted;
            break;
        }
    }
}

std::pair<std::string, TransactionResult> get_nat_type(host::UdpSocket& socket, const std::string& host,
                                                       std::uint16_t port, const std::atomic<bool>& stop,
                                                       const std::vector<std::string>& fallback_servers) {
    trace("Do Test1");
    TransactionResult ret;
    std::string server = host;
    if (host.empty()) {
        for (const std::string& candidate : fallback_servers) {
            trace("Trying STUN host: " + candidate);
            ret = stun_test(socket, candidate, port, {}, stop);
            if (ret.Resp) {
                server = candidate;
                break;
            }
        }
    } else {
        ret = stun_test(socket, host, port, {}, stop);
    }
    if (!ret.Resp) {
        trace("Result: " + describe(ret));
        return {std::string(Blocked), ret};
    }

    const auto first_ip = ret.ExternalIP;
    const auto first_port = ret.ExternalPort;
    const auto changed_ip = ret.ChangedIP;
    const auto changed_port = ret.ChangedPort;
    const auto local_ip = host::local_address_toward(server, port);
    const bool behind_nat = !(first_ip && local_ip && *first_ip == *local_ip);

    std::string type;
    trace("Do Test2");
    ret = stun_test(socket, server, port, change_request(ChangeIpAndPort), stop);
    if (ret.Resp) {
        type = behind_nat ? FullCone : OpenInternet;
    } else if (!behind_nat) {
        type = SymmetricUDPFirewall;
    } else {
        if (!changed_ip || !changed_port)
            throw ProbeError("the STUN server sent no CHANGED-ADDRESS to test against");
        const auto changed_server_port = static_cast<std::uint16_t>(*changed_port);
        trace("Do Test1");
        ret = stun_test(socket, *changed_ip, changed_server_port, {}, stop);
        if (!ret.Resp) {
            type = ChangedAddressError;
        } else if (ret.ExternalIP == first_ip && ret.ExternalPort == first_port) {
            trace("Do Test3");
            ret = stun_test(socket, *changed_ip, changed_server_port, change_request(ChangePort), stop);
            type = ret.Resp ? RestricNAT : RestricPortNAT;
        } else {
            type = SymmetricNAT;
        }
    }
    trace("Result: " + describe(ret));
    return {type, ret};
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
    auto [type, last] = get_nat_type(socket, host, port, stop, options.fallback_servers);
    socket.close();
    return {std::move(type), std::move(last.ExternalIP), last.ExternalPort};
}

} // namespace stun
