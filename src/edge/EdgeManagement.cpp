#include "edge/EdgeManagement.h"

#include "util/utf8.h"

#include "host/host.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <random>

namespace mgmt {

namespace {

// A reader for the one shape edge sends: an object whose values are texts, numbers or literals.
class FlatObjectReader {
public:
    explicit FlatObjectReader(std::string_view text) : text_(text) {}

    std::optional<Row> read() {
        Row row;
        skip_space();
        if (!take('{'))
            return std::nullopt;
        skip_space();
        if (take('}'))
            return finish(std::move(row));
        for (;;) {
            skip_space();
            auto key = read_string();
            skip_space();
            if (!key || !take(':'))
                return std::nullopt;
            skip_space();
            auto value = peek() == '"' ? read_string() : read_scalar();
            if (!value || row.size() >= kMaxFields)
                return std::nullopt;
            row.insert_or_assign(std::move(*key), std::move(*value));
            skip_space();
            if (take('}'))
                return finish(std::move(row));
            if (!take(','))
                return std::nullopt;
        }
    }

private:
    std::optional<Row> finish(Row row) {
        skip_space();
        return pos_ == text_.size() ? std::optional<Row>(std::move(row)) : std::nullopt;
    }

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    bool take(char c) {
        if (peek() != c || pos_ >= text_.size())
            return false;
        ++pos_;
        return true;
    }

    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::optional<std::uint32_t> read_hex4() {
        if (text_.size() - pos_ < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
        if (error != std::errc() || end != text_.data() + pos_ + 4)
            return std::nullopt;
        pos_ += 4;
        return value;
    }

    std::optional<std::uint32_t> read_escaped_code_point() {
        auto first = read_hex4();
        if (!first || (*first >= 0xDC00 && *first < 0xE000))
            return std::nullopt;
        if (*first < 0xD800 || *first >= 0xDC00)
            return first;
        if (!take('\\') || !take('u'))
            return std::nullopt;
        auto second = read_hex4();
        if (!second || *second < 0xDC00 || *second >= 0xE000)
            return std::nullopt;
        return 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00);
    }

    std::optional<std::string> read_string() {
        if (!take('"'))
            return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return out;
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = peek();
            ++pos_;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                const auto cp = read_escaped_code_point();
                if (!cp)
                    return std::nullopt;
                append_utf8(out, *cp);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Numbers and the literals true, false and null, kept as written; nested values are refused.
    std::optional<std::string> read_scalar() {
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            const bool number_char =
                (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
            const bool letter = c >= 'a' && c <= 'z';
            if (!number_char && !letter)
                break;
            ++pos_;
        }
        const std::string_view word = text_.substr(start, pos_ - start);
        if (word == "true" || word == "false" || word == "null")
            return std::string(word);
        double number = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
        if (word.empty() || error != std::errc() || end != word.data() + word.size())
            return std::nullopt;
        return std::string(word);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

std::atomic<std::uint32_t>& next_tag() {
    static std::atomic<std::uint32_t> tag{std::random_device{}() % 100000};
    return tag;
}

} // namespace

std::optional<Datagram> parse_datagram(std::string_view bytes) {
    if (bytes.size() > kMaxDatagram || !utf8::is_valid(bytes))
        return std::nullopt;
    auto row = FlatObjectReader(bytes).read();
    if (!row)
        return std::nullopt;
    auto tag = row->find("_tag");
    auto type = row->find("_type");
    if (tag == row->end() || type == row->end())
        return std::nullopt;
    Datagram datagram{tag->second, type->second, {}};
    row->erase(tag);
    row->erase("_type");
    datagram.fields = std::move(*row);
    return datagram;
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
        const std::string error = text_field(datagram->fields, "error");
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
        const std::optional<std::string> datagram =
            exchange.receive(kMaxDatagram + 1, std::chrono::duration<double>(deadline - now).count());
        if (datagram)
            collector.add(*datagram);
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
    result.replies = collector.replies();
    const bool any = std::any_of(result.replies.begin(), result.replies.end(),
                                 [](const Reply& r) { return r.answered(); });
    if (result.failure.empty() && !any)
        result.failure = "127.0.0.1:" + std::to_string(port) + " 无应答";
    return result;
}

std::optional<std::int64_t> integer_field(const Row& row, std::string_view name) {
    const auto found = row.find(name);
    if (found == row.end())
        return std::nullopt;
    std::int64_t value = 0;
    const std::string& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string text_field(const Row& row, std::string_view name) {
    const auto found = row.find(name);
    return found == row.end() ? std::string() : found->second;
}

} // namespace mgmt
