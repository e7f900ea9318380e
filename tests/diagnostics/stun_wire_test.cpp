// The probe's request layout, transaction IDs and its reading of responses, malformed ones included.
#include "diagnostics/stun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using Bytes = std::vector<std::uint8_t>;

const stun::TransactionId kId = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

Bytes header(std::uint16_t type, std::uint16_t length, const stun::TransactionId& id = kId) {
    Bytes bytes(4 + id.size());
    bytes[0] = static_cast<std::uint8_t>(type >> 8);
    bytes[1] = static_cast<std::uint8_t>(type);
    bytes[2] = static_cast<std::uint8_t>(length >> 8);
    bytes[3] = static_cast<std::uint8_t>(length);
    std::copy(id.begin(), id.end(), bytes.begin() + 4);
    return bytes;
}

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// type, length 8, reserved, family, port, address
Bytes address(std::uint8_t type, Bytes port_and_ip) {
    return Bytes{0x00, type, 0x00, 0x08, 0x00, 0x01} + port_and_ip;
}

TEST(StunTransactionId, IsThirtyTwoUppercaseHexDigitsAndVaries) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = stun::gen_tran_id();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(StunTransactionId, ReadsAsSixteenBytes) {
    EXPECT_EQ(stun::parse_tran_id("00112233445566778899AABBCCDDEEFF"), kId);
    EXPECT_EQ(stun::parse_tran_id("00112233445566778899aabbccddeeff"), kId);
    for (const char* bad :
         {"", "0011", "00112233445566778899AABBCCDDEEFG", "00112233445566778899AABBCCDDEEFF00"})
        EXPECT_THROW(stun::parse_tran_id(bad), stun::ProbeError) << bad;
}

TEST(StunRequest, Layout) {
    const struct {
        const char* name;
        Bytes attributes;
        Bytes expected;
    } cases[] = {
        {"plain", {}, header(0x0001, 0)},
        {"change address and port", stun::change_request(stun::ChangeIpAndPort),
         header(0x0001, 8) + Bytes{0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x06}},
        {"change port", stun::change_request(stun::ChangePort),
         header(0x0001, 8) + Bytes{0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stun::build_request(kId, c.attributes), c.expected) << c.name;
}

// The same with a full 16-bit attribute type (RFC 5389/5780 attributes).
Bytes address16(std::uint16_t type, Bytes port_and_ip) {
    return Bytes{static_cast<std::uint8_t>(type >> 8),
                 static_cast<std::uint8_t>(type),
                 0x00,
                 0x08,
                 0x00,
                 0x01} +
           port_and_ip;
}

// A transaction ID that starts with the RFC 5389 magic cookie, as modern clients send it.
const stun::TransactionId kCookieId = {0x21, 0x12, 0xA4, 0x42, 0x8D, 0xE5, 0xBC, 0xB2,
                                       0x80, 0xE5, 0x2B, 0xAD, 0xA9, 0xBD, 0x80, 0xF4};

stun::TransactionResult result(std::optional<std::string> ext_ip, std::optional<int> ext_port,
                               std::optional<std::string> src_ip, std::optional<int> src_port,
                               std::optional<std::string> chg_ip, std::optional<int> chg_port) {
    return {true, ext_ip, ext_port, src_ip, src_port, chg_ip, chg_port, false, false, std::nullopt};
}

TEST(StunResponse, AcceptedResponsesAndWhatTheyCarry) {
    using R = stun::TransactionResult;
    const Bytes mapped = address(0x01, {0xD4, 0x30, 0x01, 0x02, 0x03, 0x04});
    const Bytes source = address(0x04, {0x0D, 0x96, 0x7F, 0x00, 0x00, 0x02});
    const Bytes changed = address(0x05, {0x0D, 0x97, 0xC0, 0xA8, 0x00, 0xFE});
    const Bytes unknown = {0x80, 0x22, 0x00, 0x03, 'a', 'b', 'c', 0x00};
    const Bytes later_mapped = address(0x01, {0x00, 0x50, 0x0A, 0x00, 0x00, 0x01});
    const struct {
        const char* name;
        Bytes datagram;
        R expected;
    } cases[] = {
        {"MAPPED-ADDRESS bytes D4 30 / 01 02 03 04", header(0x0101, 12) + mapped,
         result("1.2.3.4", 54320, {}, {}, {}, {})},
        {"no attributes", header(0x0101, 0), result({}, {}, {}, {}, {}, {})},
        {"all three, unknown types skipped",
         header(0x0101, 12 + 8 + 12 + 12) + mapped + unknown + source + changed,
         result("1.2.3.4", 54320, "127.0.0.2", 3478, "192.168.0.254", 3479)},
        {"a later attribute of one type wins", header(0x0101, 24) + mapped + later_mapped,
         result("10.0.0.1", 80, {}, {}, {}, {})},
        {"bytes after the message length are ignored", header(0x0101, 12) + mapped + Bytes{0xFF, 0xFF, 0xFF},
         result("1.2.3.4", 54320, {}, {}, {}, {})},
        // A short attribute is read at its fixed offsets as long as the bytes are there: here the
        // address is the next (empty, unknown) attribute's header.
        {"short attribute followed by another",
         header(0x0101, 8 + 4) + Bytes{0x00, 0x01, 0x00, 0x04, 0, 1, 0x12, 0x34} +
             Bytes{0x80, 0x22, 0x00, 0x00},
         result("128.34.0.0", 0x1234, {}, {}, {}, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = stun::read_response(c.datagram, kId);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(StunResponse, ModernServersAnswers) {
    // The XOR-ed mapped address 127.0.0.1:37899 as coturn sends it, and the plain one for 1.2.3.4.
    const Bytes xor_mapped_bytes = {0xB5, 0x19, 0x5E, 0x12, 0xA4, 0x43};
    const Bytes plain_mapped = address(0x01, {0xD4, 0x30, 0x01, 0x02, 0x03, 0x04});
    const Bytes origin = address16(0x802B, {0x0D, 0x96, 0x7F, 0x00, 0x00, 0x01});
    const Bytes other = address16(0x802C, {0x0D, 0x97, 0x7F, 0x00, 0x00, 0x02});
    // SOFTWARE "Coturn-4.6.1 'Gorst" is 19 bytes: one byte of padding follows.
    const Bytes software =
        Bytes{0x80, 0x22, 0x00, 0x13} + Bytes{'C', 'o', 't', 'u',  'r', 'n', '-', '4', '.', '6',
                                              '.', '1', ' ', '\'', 'G', 'o', 'r', 's', 't', 0x00};
    const struct {
        const char* name;
        Bytes datagram;
        stun::TransactionResult expected;
    } cases[] = {
        {"coturn with RFC 5780: XOR-MAPPED-ADDRESS first, then the plain one",
         header(0x0101, 12 * 4 + 24, kCookieId) + address16(0x0020, xor_mapped_bytes) +
             address(0x01, {0x94, 0x0B, 0x7F, 0x00, 0x00, 0x01}) + origin + other + software,
         result("127.0.0.1", 37899, "127.0.0.1", 3478, "127.0.0.2", 3479)},
        {"the XOR-ed address wins over a plain one that follows it",
         header(0x0101, 24, kCookieId) + address16(0x0020, xor_mapped_bytes) + plain_mapped,
         result("127.0.0.1", 37899, {}, {}, {}, {})},
        {"the type of the drafts before RFC 5389",
         header(0x0101, 12, kCookieId) + address16(0x8020, xor_mapped_bytes),
         result("127.0.0.1", 37899, {}, {}, {}, {})},
        {"an odd-length attribute is padded before the next one",
         header(0x0101, 24 + 12, kCookieId) + software + plain_mapped,
         result("1.2.3.4", 54320, {}, {}, {}, {})},
        {"padding of the last attribute left out of the message",
         header(0x0101, 12 + 23, kCookieId) + plain_mapped + Bytes(software.begin(), software.end() - 1),
         result("1.2.3.4", 54320, {}, {}, {}, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = stun::read_response(c.datagram, kCookieId);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(StunResponse, AnErrorResponseToTheTransactionIsARefusal) {
    const Bytes error_code = {0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x04, 0x14};
    const auto got = stun::read_response(header(0x0111, 8) + error_code, kId);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->Refused);
    EXPECT_FALSE(got->Resp);
}

TEST(StunResponse, DatagramsNotForTheTransactionAreIgnored) {
    stun::TransactionId other = kId;
    other[15] ^= 1;
    const Bytes mapped = address(0x01, {0xD4, 0x30, 0x01, 0x02, 0x03, 0x04});
    const struct {
        const char* name;
        Bytes datagram;
    } cases[] = {
        {"another transaction", header(0x0101, 12, other) + mapped},
        {"another transaction's error response", header(0x0111, 0, other)},
        {"another transaction's malformed response", header(0x0101, 24, other) + mapped},
        {"shared secret response", header(0x0102, 0)},
        {"a request", header(0x0001, 0)},
        {"message type outside the six known", header(0x0200, 0)},
        {"too short for a transaction ID", Bytes{0x01, 0x01, 0x00, 0x00, 0x00}},
        {"a single byte", Bytes{0x01}},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(stun::read_response(c.datagram, kId).has_value()) << c.name;
}

TEST(StunResponse, MalformedResponsesToTheTransactionEndTheProbe) {
    const Bytes mapped = address(0x01, {0xD4, 0x30, 0x01, 0x02, 0x03, 0x04});
    const struct {
        const char* name;
        Bytes datagram;
    } cases[] = {
        {"message length beyond the datagram", header(0x0101, 24) + mapped},
        {"message length too short for an attribute header", header(0x0101, 2) + mapped},
        {"attribute value beyond the datagram",
         header(0x0101, 16) + Bytes{0x80, 0x22, 0x00, 0x0C, 1, 2, 3, 4}},
        {"XOR-MAPPED-ADDRESS cut inside the address",
         header(0x0101, 12) + Bytes{0x00, 0x20, 0x00, 0x08, 0, 1, 0, 80, 1, 2}},
        {"attribute header cut short", header(0x0101, 4) + Bytes{0x00, 0x01}},
        {"address attribute shorter than its address, at the end",
         header(0x0101, 8) + Bytes{0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0xD4, 0x30}},
        {"changed address cut inside the address",
         header(0x0101, 12) + Bytes{0x00, 0x05, 0x00, 0x08, 0, 1, 0, 80, 1, 2}},
        {"attribute length overshoots the message length",
         header(0x0101, 8) + Bytes{0x00, 0x22, 0x00, 0x08} + Bytes{0, 0, 0, 0} + Bytes(64, 0)},
        {"attribute length far beyond everything", header(0x0101, 4) + Bytes{0x00, 0x22, 0xFF, 0xFF}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(stun::read_response(c.datagram, kId), stun::ProbeError) << c.name;
}

} // namespace
