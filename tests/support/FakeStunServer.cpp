#include "support/FakeStunServer.h"

#include <chrono>
#include <sstream>

namespace fakestun {

namespace {

constexpr double kPollSeconds = 0.05;

std::uint16_t read16(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint16_t>(data.at(at) << 8 | data.at(at + 1));
}

void append16(std::vector<std::uint8_t>& data, std::uint16_t value) {
    data.push_back(static_cast<std::uint8_t>(value >> 8));
    data.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::array<std::uint8_t, 4> ipv4_bytes(const std::string& dotted) {
    std::array<std::uint8_t, 4> bytes{};
    std::istringstream in(dotted);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int part = 0;
        char dot = 0;
        in >> part;
        if (i + 1 < bytes.size())
            in >> dot;
        bytes[i] = static_cast<std::uint8_t>(part);
    }
    return bytes;
}

} // namespace

host::Endpoint Layout::endpoint(Socket socket) const {
    const bool second_ip_used = socket == SecondIpFirstPort || socket == SecondIpSecondPort;
    const bool second_port_used = socket == FirstIpSecondPort || socket == SecondIpSecondPort;
    return {second_ip_used ? second_ip : first_ip, second_port_used ? second_port : first_port};
}

std::uint16_t Request::type() const {
    return read16(bytes, 0);
}

TransactionId Request::transaction_id() const {
    TransactionId id{};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = bytes.at(4 + i);
    return id;
}

std::optional<std::uint32_t> Request::change_flags() const {
    const std::size_t end = 20 + read16(bytes, 2);
    for (std::size_t at = 20; at + 4 <= end && at + 4 <= bytes.size();) {
        const std::uint16_t length = read16(bytes, at + 2);
        if (read16(bytes, at) == 0x0003 && length == 4 && at + 8 <= bytes.size())
            return static_cast<std::uint32_t>(read16(bytes, at + 4)) << 16 | read16(bytes, at + 6);
        at += 4 + length;
    }
    return std::nullopt;
}

FakeStunServer::FakeStunServer(Script script, Layout layout)
    : script_(std::move(script)), layout_(std::move(layout)) {
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
        const host::Endpoint where = layout_.endpoint(static_cast<Socket>(i));
        sockets_[i].open(where.address, where.port, kPollSeconds);
    }
    for (std::size_t i = 0; i < sockets_.size(); ++i)
        threads_.emplace_back([this, i] { serve(static_cast<Socket>(i)); });
}

FakeStunServer::~FakeStunServer() {
    running_ = false;
    for (std::thread& thread : threads_)
        thread.join();
}

void FakeStunServer::serve(Socket socket) {
    while (running_) {
        host::Endpoint from;
        auto datagram = sockets_[socket].receive(4096, &from);
        if (!datagram)
            continue;
        Request request{socket, from, std::move(*datagram)};
        std::vector<Reply> replies;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (request.bytes.size() >= 20)
                replies = script_(request);
        }
        arrived_.notify_all();
        for (const Reply& reply : replies)
            sockets_[reply.from].send_to(from.address, from.port, reply.bytes);
    }
}

std::vector<Request> FakeStunServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeStunServer::wait_for_requests(std::size_t count, double timeout_seconds) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::duration<double>(timeout_seconds),
                             [&] { return requests_.size() >= count; });
}

std::vector<std::uint8_t> message(std::uint16_t type, const TransactionId& id,
                                  const std::vector<std::uint8_t>& attributes) {
    std::vector<std::uint8_t> bytes;
    append16(bytes, type);
    append16(bytes, static_cast<std::uint16_t>(attributes.size()));
    bytes.insert(bytes.end(), id.begin(), id.end());
    bytes.insert(bytes.end(), attributes.begin(), attributes.end());
    return bytes;
}

std::vector<std::uint8_t> address_attribute(std::uint16_t type, const host::Endpoint& where) {
    std::vector<std::uint8_t> bytes;
    append16(bytes, type);
    append16(bytes, 8);
    bytes.push_back(0);
    bytes.push_back(1); // IPv4
    append16(bytes, where.port);
    for (std::uint8_t part : ipv4_bytes(where.address))
        bytes.push_back(part);
    return bytes;
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> left, const std::vector<std::uint8_t>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Script classic(ClassicBehaviour behaviour, Layout layout) {
    return [behaviour = std::move(behaviour), layout = std::move(layout)](const Request& request) {
        using Change = ClassicBehaviour::Change;
        const std::optional<std::uint32_t> flags = request.change_flags();
        if (flags && behaviour.change == Change::Refused)
            return std::vector<Reply>{
                {request.socket, message(kBindingErrorResponse, request.transaction_id(),
                                         {0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x04, 0x14})}};
        const std::optional<host::Endpoint>* mapped = nullptr;
        Socket reply_from = request.socket;
        if (request.socket == FirstIpFirstPort && !flags) {
            mapped = &behaviour.test1;
        } else if (request.socket == FirstIpFirstPort && flags == 0x6u) {
            mapped = &behaviour.test2;
            reply_from = SecondIpSecondPort;
        } else if (request.socket == SecondIpSecondPort && !flags) {
            mapped = &behaviour.test1_changed;
        } else if (request.socket == SecondIpSecondPort && flags == 0x2u) {
            mapped = &behaviour.test3;
            reply_from = SecondIpFirstPort;
        }
        if (!mapped || !*mapped)
            return std::vector<Reply>{};
        if (behaviour.change == Change::Ignored)
            reply_from = request.socket;
        std::vector<std::uint8_t> attributes = behaviour.leading_attributes +
                                               address_attribute(kMappedAddress, **mapped) +
                                               address_attribute(kSourceAddress, layout.endpoint(reply_from));
        if (behaviour.sends_changed_address)
            attributes =
                attributes + address_attribute(kChangedAddress, behaviour.changed_address.value_or(
                                                                    layout.endpoint(SecondIpSecondPort)));
        return std::vector<Reply>{
            {reply_from, message(kBindingResponse, request.transaction_id(), attributes)}};
    };
}

} // namespace fakestun
