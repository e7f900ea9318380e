#include "edge/EdgeManagement.h"

#include "host/host.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>

namespace mgmt {

namespace {

using Json = nlohmann::json;

// Takes the one shape edge sends, an object whose values are texts, numbers or literals, and
// refuses anything nested or with more than kMaxFields members as soon as it appears.
class FlatRowReader : public nlohmann::json_sax<Json> {
public:
    Row row;

    bool null() override { return value("null"); }
    bool boolean(bool b) override { return value(b ? "true" : "false"); }
    bool number_integer(number_integer_t n) override { return number(n); }
    bool number_unsigned(number_unsigned_t n) override { return number(n); }
    bool number_float(number_float_t, const string_t& written) override { return value(written); }
    bool string(string_t& text) override { return value(text); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return !std::exchange(opened_, true); }
    bool key(string_t& name) override {
        if (row.size() >= kMaxFields)
            return false;
        // Copied, not taken: the reader reuses its buffer for the next text.
        key_ = name;
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return false; }
    bool end_array() override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool value(std::string_view text) {
        if (!opened_)
            return false;
        row.set(key_, text);
        return true;
    }
    template <typename Number> bool number(Number n) {
        char digits[24];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), n);
        return value(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
    }

    bool opened_ = false;
    std::string key_;
};

std::optional<Row> read_flat_row(std::string_view text) {
    FlatRowReader reader;
    // Edge's rows have up to 15 members with _tag and _type, whose names and values take less room
    // than the datagram.
    reader.row.reserve(text.size(), 16);
    if (!Json::sax_parse(text, &reader))
        return std::nullopt;
    return std::move(reader.row);
}

std::atomic<std::uint32_t>& next_tag() {
    static std::atomic<std::uint32_t> tag{std::random_device{}() % 100000};
    return tag;
}

} // namespace

std::optional<Datagram> parse_datagram(std::string_view bytes) {
    // The JSON reader refuses malformed UTF-8 itself, so no separate pass over the bytes is needed.
    if (bytes.size() > kMaxDatagram)
        return std::nullopt;
    auto row = read_flat_row(bytes);
    if (!row)
        return std::nullopt;
    std::optional<std::string> tag = row->take("_tag");
    std::optional<std::string> type = row->take("_type");
    if (!tag || !type)
        return std::nullopt;
    return Datagram{std::move(*tag), std::move(*type), std::move(*row)};
}

Collector::Collector(std::vector<std::string> tags) : tags_(std::move(tags)), replies_(tags_.size()) {}

void Collector::add(std::string_view bytes) {
    auto datagram = parse_datagram(bytes);
    const auto which = datagram ? std::find(tags_.begin(), tags_.end(), datagram->tag) : tags_.end();
    if (which == tags_.end()) {
        ++ignored_;
        return;
    }
    Reply& reply = replies_[static_cast<std::size_t>(which - tags_.begin())];
    if (reply.finished()) {
        ++ignored_;
        return;
    }
    if (datagram->type == "begin") {
        reply.began = true;
    } else if (datagram->type == "end") {
        reply.ended = true;
    } else if (datagram->type == "error") {
        const std::string error(text_field(datagram->fields, "error"));
        reply.error = error.empty() ? "error" : error;
    } else if (datagram->type == "row") {
        if (reply.rows.size() < kMaxRows)
            reply.rows.push_back(std::move(datagram->fields));
        else
            ++reply.dropped_rows;
    } else {
        ++ignored_;
    }
}

bool Collector::finished() const {
    return std::all_of(replies_.begin(), replies_.end(), [](const Reply& r) { return r.finished(); });
}

namespace {

// Collects the reply to one request until it has finished or the deadline has passed.
void collect(host::LoopbackExchange& exchange, Collector& collector, std::size_t index,
             std::chrono::steady_clock::time_point deadline) {
    const std::uint64_t dropped_before = exchange.dropped();
    for (auto now = std::chrono::steady_clock::now(); !collector.reply(index).finished() && now < deadline;
         now = std::chrono::steady_clock::now()) {
        // One byte more than allowed, so that an over-long datagram is seen as such.
        exchange.receive(kMaxDatagram + 1, std::chrono::duration<double>(deadline - now).count(),
                         [&collector](std::string_view datagram) { collector.add(datagram); });
    }
    if (exchange.dropped() != dropped_before)
        collector.reply(index).lost = true;
}

} // namespace

QueryResult query(std::uint16_t port, const std::vector<std::string>& commands,
                  std::chrono::milliseconds timeout) {
    std::vector<std::string> tags;
    for (std::size_t i = 0; i < commands.size(); ++i)
        tags.push_back(std::to_string(next_tag().fetch_add(1) % 1000000));
    Collector collector(tags);
    QueryResult result;
    try {
        host::LoopbackExchange exchange(port);
        for (std::size_t i = 0; i < commands.size(); ++i) {
            exchange.send("r " + tags[i] + " " + commands[i]);
            collect(exchange, collector, i, std::chrono::steady_clock::now() + timeout);
        }
    } catch (const std::exception& error) {
        result.failure = error.what();
    }
    result.replies = std::move(collector).replies();
    const bool any = std::any_of(result.replies.begin(), result.replies.end(),
                                 [](const Reply& r) { return r.answered(); });
    if (result.failure.empty() && !any)
        result.failure = "127.0.0.1:" + std::to_string(port) + " 无应答";
    return result;
}

Row::Row(std::initializer_list<Member> members) {
    for (const Member& member : members)
        set(member.first, member.second);
}

void Row::reserve(std::size_t text_bytes, std::size_t members) {
    text_.reserve(text_bytes);
    entries_.reserve(members);
}

std::uint32_t Row::append(std::string_view bytes) {
    const auto at = static_cast<std::uint32_t>(text_.size());
    text_.append(bytes);
    return at;
}

std::size_t Row::position_of(std::string_view name) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return name_of(entry) == name; });
    return static_cast<std::size_t>(found - entries_.begin());
}

void Row::set(std::string_view name, std::string_view value) {
    const auto value_size = static_cast<std::uint32_t>(value.size());
    if (const std::size_t known = position_of(name); known < entries_.size()) {
        // The old value's bytes stay behind unused; a row is read once and dropped.
        entries_[known].value_at = append(value);
        entries_[known].value_size = value_size;
        return;
    }
    const std::uint32_t name_at = append(name);
    const std::uint32_t value_at = append(value);
    entries_.push_back({name_at, static_cast<std::uint32_t>(name.size()), value_at, value_size});
}

std::optional<std::string_view> Row::find(std::string_view name) const {
    const std::size_t at = position_of(name);
    return at < entries_.size() ? std::optional(value_of(entries_[at])) : std::nullopt;
}

std::optional<std::string> Row::take(std::string_view name) {
    const std::size_t at = position_of(name);
    if (at == entries_.size())
        return std::nullopt;
    std::string value(value_of(entries_[at]));
    // Members have no order, so the last one fills the gap.
    entries_[at] = entries_.back();
    entries_.pop_back();
    return value;
}

std::optional<std::int64_t> integer_field(const Row& row, std::string_view name) {
    const std::optional<std::string_view> text = row.find(name);
    if (!text)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

std::string_view text_field(const Row& row, std::string_view name) {
    return row.find(name).value_or(std::string_view());
}

} // namespace mgmt
