#include "edge/EdgeOutput.h"

#include "util/utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace {

constexpr std::string_view supernode_list_phrase = "added to the list of supernodes";
constexpr std::string_view connected_phrase = "[OK] edge <";
constexpr std::string_view tap_created_phrase = "created local tap device IP";
constexpr std::string_view unable_phrase = "Unable to set device";
constexpr std::string_view asking_phrase = "asking for IP address";
constexpr std::string_view not_responding_phrase = "supernode not responding";
constexpr std::string_view no_adapter_phrase = "No Windows tap devices found";
constexpr std::int64_t unreachable_count = 5;

constexpr std::string_view address_key = "device IP:";
constexpr std::string_view mask_key = "Mask:";

// ---- Time stamp ----------------------------------------------------------------------------

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_word(char c) {
    const char lower = utf8::ascii_lower(c);
    return (lower >= 'a' && lower <= 'z') || is_digit(c) || c == '_';
}

// The shape "dd/www/dddd dd:dd:dd", pattern characters: 'd' digit, 'w' word character, others
// literal.
constexpr std::string_view stamp_shape = "dd/www/dddd dd:dd:dd";

bool has_stamp_shape(std::string_view text) {
    if (text.size() < stamp_shape.size())
        return false;
    for (std::size_t i = 0; i < stamp_shape.size(); ++i) {
        const char want = stamp_shape[i];
        const char c = text[i];
        if ((want == 'd' && !is_digit(c)) || (want == 'w' && !is_word(c)) ||
            (want != 'd' && want != 'w' && c != want))
            return false;
    }
    return true;
}

int number(std::string_view text, std::size_t pos, std::size_t length) {
    int value = 0;
    for (std::size_t i = pos; i < pos + length; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

int month_number(std::string_view word) {
    static constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string lowered = utf8::ascii_lower(word);
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (months[i] == lowered)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Reads the stamp as a calendar date and time and writes it as "YYYY-MM-DD HH:MM:SS"; on failure
// gives the reason in error.
std::optional<std::string> rewrite_stamp(std::string_view stamp, std::string& error) {
    const int day = number(stamp, 0, 2);
    const int month = month_number(stamp.substr(3, 3));
    const int year = number(stamp, 7, 4);
    const int hour = number(stamp, 12, 2);
    const int minute = number(stamp, 15, 2);
    const int second = number(stamp, 18, 2);
    if (month == 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 61) {
        error = "time data '" + std::string(stamp) + "' does not match format '%d/%b/%Y %H:%M:%S'";
        return std::nullopt;
    }
    if (year < 1) {
        error = "year " + std::to_string(year) + " is out of range";
        return std::nullopt;
    }
    if (day > days_in_month(year, month)) {
        error = "day is out of range for month";
        return std::nullopt;
    }
    if (second > 59) {
        error = "second must be in 0..59";
        return std::nullopt;
    }
    char text[96];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return std::string(text);
}

// Finds source-location tags "[file:123]" (no ':' or ']' inside the name, at least one digit)
// with the white space after them. A '[' that starts no tag is judged by the first ':' or ']' after
// it, and so is every '[' before that place: the scan's result is kept for them, which keeps a line
// full of '[' linear.
class TagScanner {
public:
    explicit TagScanner(std::string_view text) : text_(text) {}

    // Length of the tag at pos, or 0.
    std::size_t tag_length(std::size_t pos) {
        if (text_[pos] != '[')
            return 0;
        if (stop_ == std::string_view::npos || stop_ <= pos) {
            stop_ = text_.find_first_of(":]", pos + 1);
            digits_end_ = std::string_view::npos;
        }
        if (stop_ == std::string_view::npos || stop_ == pos + 1 || text_[stop_] != ':')
            return 0;
        if (digits_end_ == std::string_view::npos) {
            digits_end_ = stop_ + 1;
            while (digits_end_ < text_.size() && is_digit(text_[digits_end_]))
                ++digits_end_;
        }
        if (digits_end_ == stop_ + 1 || digits_end_ >= text_.size() || text_[digits_end_] != ']')
            return 0;
        return utf8::skip_spaces(text_, digits_end_ + 1) - pos;
    }

private:
    std::string_view text_;
    std::size_t stop_ = std::string_view::npos;
    std::size_t digits_end_ = std::string_view::npos;
};

std::string without_tags(std::string_view content) {
    std::string out;
    out.reserve(content.size());
    TagScanner tags(content);
    for (std::size_t pos = 0; pos < content.size();) {
        if (const std::size_t length = tags.tag_length(pos)) {
            pos += length;
            continue;
        }
        out += content[pos++];
    }
    return out;
}

// ---- Address -------------------------------------------------------------------------------

enum class Outcome { Match, Fail, NeedMore };

struct Attempt {
    Outcome outcome;
    std::string_view value;
    // Failed after searching to the end of the text for ", Mask:": no later start can match.
    bool exhausted = false;
};

// Whether ",\s*Mask:" stands at pos; NeedMore when the text ends before that is decided and more
// text may follow.
Outcome mask_at(std::string_view text, std::size_t pos, bool final) {
    if (pos >= text.size())
        return final ? Outcome::Fail : Outcome::NeedMore;
    if (text[pos] != ',')
        return Outcome::Fail;
    const std::size_t after = utf8::skip_spaces(text, pos + 1);
    const std::string_view rest = text.substr(after);
    if (rest.substr(0, mask_key.size()) == mask_key)
        return Outcome::Match;
    if (!final && rest.size() < mask_key.size() && mask_key.substr(0, rest.size()) == rest)
        return Outcome::NeedMore;
    return Outcome::Fail;
}

// Matches "device IP:\s*(.+?),\s*Mask:" at the start of text (which begins with "device IP:"),
// exactly as a backtracking regular expression does, '.' standing for anything but a line feed.
// final: no more text will follow.
Attempt match_address_at(std::string_view text, bool final) {
    std::size_t start = address_key.size();
    std::size_t last_space = std::string_view::npos;
    while (const std::size_t length = utf8::space_length(text, start)) {
        last_space = start;
        start += length;
    }
    if (start >= text.size() && !final)
        return {Outcome::NeedMore, {}};

    // Greedy white space first: the value starts after all of it and ends at the first ", Mask:".
    bool exhausted = start >= text.size();
    for (std::size_t end = start + 1; !exhausted; ++end) {
        if (end < text.size() && text[end] == '\n')
            break;
        const Outcome mask = mask_at(text, end, final);
        if (mask == Outcome::Match)
            return {Outcome::Match, text.substr(start, end - start)};
        if (mask == Outcome::NeedMore)
            return {Outcome::NeedMore, {}};
        exhausted = end >= text.size();
    }
    // Backtracking gives the last white-space character to the value; only a ", Mask:" right
    // after it can then match, as any later one was already tried.
    if (last_space == std::string_view::npos || text[last_space] == '\n')
        return {Outcome::Fail, {}, exhausted};
    const Outcome mask = mask_at(text, start, final);
    if (mask == Outcome::Match)
        return {Outcome::Match, text.substr(last_space, start - last_space)};
    return {mask, {}, exhausted};
}

} // namespace

std::string format_log_line(const std::string& line, const DiagnosticSink& diagnostics) {
    const std::string_view text(line);
    if (!has_stamp_shape(text))
        return line;
    const std::size_t content_start = utf8::skip_spaces(text, stamp_shape.size());
    if (content_start == stamp_shape.size())
        return line;
    const std::string content = without_tags(text.substr(content_start));
    std::string error;
    const std::optional<std::string> stamp = rewrite_stamp(text.substr(0, stamp_shape.size()), error);
    if (!stamp) {
        diagnostics("解析失败: " + line + ", 错误: " + error);
        return line;
    }
    return "[" + *stamp + "] " + content;
}

std::string extract_dhcp_ip(std::string_view text) {
    for (std::size_t pos = text.find(address_key); pos != std::string_view::npos;
         pos = text.find(address_key, pos + 1)) {
        const Attempt attempt = match_address_at(text.substr(pos), true);
        if (attempt.outcome == Outcome::Match)
            return std::string(attempt.value);
        if (attempt.exhausted)
            break;
    }
    return {};
}

void EdgeOutputRules::PhraseCounter::feed(std::string_view piece) {
    carry_.append(piece);
    std::size_t resume = 0;
    for (std::size_t found; (found = carry_.find(phrase_, resume)) != std::string::npos;) {
        ++count_;
        resume = found + phrase_.size();
    }
    // Only a match still to be completed by later text can start in the last |phrase|-1 bytes.
    const std::size_t tail = phrase_.size() - 1;
    carry_.erase(0, std::max(resume, carry_.size() > tail ? carry_.size() - tail : 0));
}

void EdgeOutputRules::PhraseCounter::reset() {
    carry_.clear();
    count_ = 0;
}

void EdgeOutputRules::AddressMatcher::feed(std::string_view piece) {
    if (address_)
        return;
    buffer_.append(piece);
    // Candidates are passed over by moving start; the buffer is cut once at the end, so a line
    // full of "device IP:" costs one window per candidate, not the whole buffer.
    std::size_t start = 0;
    for (;;) {
        if (!candidate_) {
            const std::size_t found = buffer_.find(address_key, start);
            if (found == std::string::npos) {
                const std::size_t tail = address_key.size() - 1;
                buffer_.erase(0, std::max(start, buffer_.size() > tail ? buffer_.size() - tail : 0));
                return;
            }
            start = found;
            candidate_ = true;
        }
        // Past the window the candidate is judged on what the window holds, as if nothing followed.
        const std::string_view rest = std::string_view(buffer_).substr(start);
        const bool capped = rest.size() >= window_;
        const std::string_view seen = capped ? rest.substr(0, window_) : rest;
        const Attempt attempt = match_address_at(seen, capped);
        if (attempt.outcome == Outcome::NeedMore) {
            buffer_.erase(0, start);
            return;
        }
        if (attempt.outcome == Outcome::Match) {
            address_ = std::string(attempt.value);
            buffer_.clear();
            return;
        }
        ++start;
        candidate_ = false;
    }
}

void EdgeOutputRules::AddressMatcher::reset() {
    buffer_.clear();
    candidate_ = false;
    address_.reset();
}

EdgeOutputRules::EdgeOutputRules(DiagnosticSink diagnostics, std::size_t address_window)
    : diagnostics_(std::move(diagnostics)), tap_created_(tap_created_phrase), unable_to_set_(unable_phrase),
      asking_for_ip_(asking_phrase), not_responding_(not_responding_phrase), address_(address_window) {}

OutputEffects EdgeOutputRules::on_line(const std::string& line) {
    std::lock_guard lock(mutex_);
    for (PhraseCounter* counter : {&tap_created_, &unable_to_set_, &asking_for_ip_, &not_responding_})
        counter->feed(line);
    address_.feed(line);

    OutputEffects effects;
    effects.log_line = format_log_line(line, diagnostics_);
    diagnostics_(effects.log_line);
    if (line.find(supernode_list_phrase) != std::string::npos)
        return effects;

    effects.connected = line.find(connected_phrase) != std::string::npos;
    effects.adapter_missing = line.find(no_adapter_phrase) != std::string::npos;
    if (tap_created_.count() > 0) {
        if (unable_to_set_.count() > 0)
            effects.address_failure = true;
        else if (address_.address())
            effects.assigned_address = *address_.address();
    }
    if (asking_for_ip_.count() == unreachable_count || not_responding_.count() == unreachable_count) {
        effects.unreachable = true;
        clear();
    }
    effects.shown = true;
    return effects;
}

void EdgeOutputRules::reset() {
    std::lock_guard lock(mutex_);
    clear();
}

void EdgeOutputRules::clear() {
    for (PhraseCounter* counter : {&tap_created_, &unable_to_set_, &asking_for_ip_, &not_responding_})
        counter->reset();
    address_.reset();
}
