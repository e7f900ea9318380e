// A stand-in for edge's management port on 127.0.0.1 (an ephemeral port): it answers each
// "r TAG CMD" by replaying a recorded reply datagram by datagram with the request's tag, or as the
// script for that command says (datagrams lost, foreign ones slipped in, sent from another port,
// nothing at all). Linux.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The datagrams of a recorded reply ("edges-p2p-and-relayed.dgrams" under management/).
std::vector<std::string> management_fixture(const std::string& name);

struct ManagementScript {
    std::vector<std::string> datagrams; // "_tag":"…" replaced with the request's tag
    std::set<std::size_t> lost;         // indices never sent
    std::vector<std::string> foreign;   // sent verbatim before the reply
    bool silent = false;
    bool from_another_port = false; // someone else on loopback answering in edge's place
};

// An "edges" reply with the given number of rows, half relayed with name and address, half direct
// without either, as edge reports them; pad_to, when larger, pads each row to about that many bytes.
std::vector<std::string> generated_edges_reply(int members, std::size_t pad_to = 0);
// The virtual address and MAC of row i of that reply.
std::string generated_member_address(int i);
std::string generated_member_mac(int i);

class FakeManagementPort {
public:
    explicit FakeManagementPort(std::map<std::string, ManagementScript> scripts);
    ~FakeManagementPort();
    FakeManagementPort(const FakeManagementPort&) = delete;
    FakeManagementPort& operator=(const FakeManagementPort&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<std::string> requests() const;

private:
    void serve();

    std::map<std::string, ManagementScript> scripts_;
    int fd_ = -1;
    int stranger_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
