// Read-only queries on edge's management port: "r TAG CMD" sent over UDP to 127.0.0.1, answered by
// a "begin" datagram, one datagram per row and an "end" datagram, each a flat JSON object carrying
// the request's tag. Nothing here sends a command that needs the management password.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mgmt {

// What one datagram may hold at most; edge's rows are a few hundred bytes.
inline constexpr std::size_t kMaxDatagram = 4096;
// Rows kept per reply, as many as a large community holds; further rows are counted but dropped.
inline constexpr std::size_t kMaxRows = 1000;
inline constexpr std::size_t kMaxFields = 64;

// A row's members: text values as decoded text, numbers and literals (true, false, null) as
// written. A reply holds up to kMaxRows rows of about a dozen members each, so a row keeps its names
// and values back to back in one text, beside a list of where each one lies: two allocations a row,
// and members are read in place rather than moved.
class Row {
public:
    using Member = std::pair<std::string_view, std::string_view>;

    Row() = default;
    Row(std::initializer_list<Member> members);
    // Room for members whose names and values take up to text_bytes together.
    void reserve(std::size_t text_bytes, std::size_t members);
    // A name given twice keeps its last value, as JSON readers do.
    void set(std::string_view name, std::string_view value);
    // Nothing, or the value, which stays valid until the row changes.
    std::optional<std::string_view> find(std::string_view name) const;
    std::optional<std::string> take(std::string_view name);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint32_t name_at, name_size, value_at, value_size;
    };
    std::string_view name_of(const Entry& entry) const {
        return {text_.data() + entry.name_at, entry.name_size};
    }
    std::string_view value_of(const Entry& entry) const {
        return {text_.data() + entry.value_at, entry.value_size};
    }
    std::uint32_t append(std::string_view bytes);
    // The entry's position, or size() when no member has that name.
    std::size_t position_of(std::string_view name) const;

    std::string text_;
    std::vector<Entry> entries_;
};

struct Datagram {
    std::string tag;
    std::string type; // "begin", "row", "end", "error" or whatever edge sends
    Row fields;       // every member except _tag and _type
};

// One datagram as a flat JSON object with text members _tag and _type. Nothing for anything else:
// longer than kMaxDatagram, nested values, invalid UTF-8 or JSON, more than kMaxFields members.
std::optional<Datagram> parse_datagram(std::string_view bytes);

// The rows of one request, gathered from datagrams that may arrive in any number and order.
struct Reply {
    bool began = false;
    bool ended = false;
    std::string error;            // the "error" member of an error reply ("unknowncmd", ...)
    std::vector<Row> rows;        // at most kMaxRows
    std::size_t dropped_rows = 0; // rows beyond kMaxRows
    // The system dropped datagrams while this reply came in: rows, its begin or its end are missing.
    bool lost = false;
    bool answered() const { return began || ended || !error.empty() || !rows.empty(); }
    bool finished() const { return ended || !error.empty(); }
    // Every row edge sent arrived (those beyond kMaxRows are counted in dropped_rows).
    bool complete() const { return began && ended && !lost; }
};

// Collects the replies to several requests sent together, one tag each.
class Collector {
public:
    explicit Collector(std::vector<std::string> tags);
    // Datagrams of other tags, unparsable ones and any after a request has finished are ignored.
    void add(std::string_view datagram);
    bool finished() const;
    Reply& reply(std::size_t index) { return replies_.at(index); }
    const std::vector<Reply>& replies() const& { return replies_; }
    std::vector<Reply> replies() && { return std::move(replies_); }
    std::size_t ignored() const { return ignored_; }

private:
    std::vector<std::string> tags_;
    std::vector<Reply> replies_;
    std::size_t ignored_ = 0;
};

struct QueryResult {
    std::vector<Reply> replies; // one per command, in the order asked
    std::string failure;        // why nothing could be asked or nothing came back; "" otherwise
};

// Sends "r TAG CMD" for each command in turn, the next once the last reply has finished or timeout
// has passed, since edge sends each reply in one burst that the two would otherwise share the
// receive buffer with. One socket connected to 127.0.0.1:port, so that nothing sent from another
// port is read. A reply whose end never came keeps the rows that did.
QueryResult query(std::uint16_t port, const std::vector<std::string>& commands,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

// A member as a whole number (edge's time stamps and flags), or nothing when absent or not one.
std::optional<std::int64_t> integer_field(const Row& row, std::string_view name);
// A member's text, "" when absent; valid while the row lives unchanged.
std::string_view text_field(const Row& row, std::string_view name);

} // namespace mgmt
