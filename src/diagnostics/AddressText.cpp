#include "diagnostics/AddressText.h"

#include "util/ip_address.h"

#include <QStringList>

namespace {

bool is_ascii_digit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool is_hex_digit(QChar c) {
    return is_ascii_digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool is_ipv4(QStringView text) {
    return is_dotted_ipv4(text.toUtf8().toStdString());
}

bool is_hextet(QStringView part) {
    if (part.isEmpty() || part.size() > 4)
        return false;
    for (QChar c : part) {
        if (!is_hex_digit(c))
            return false;
    }
    return true;
}

// Counts the 16-bit groups a run of colon-separated groups stands for; a trailing IPv4 address (only
// allowed where it ends the whole address) counts as two. -1 when a group is malformed.
int group_count(QStringView run, bool may_end_in_ipv4) {
    if (run.isEmpty())
        return 0;
    const QList<QStringView> parts = run.split(u':');
    int groups = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (last && may_end_in_ipv4 && parts[i].contains(u'.')) {
            if (!is_ipv4(parts[i]))
                return -1;
            groups += 2;
        } else if (is_hextet(parts[i])) {
            groups += 1;
        } else {
            return -1;
        }
    }
    return groups;
}

bool is_ipv6(QStringView text) {
    const qsizetype percent = text.indexOf(u'%');
    if (percent >= 0) {
        const QStringView zone = text.mid(percent + 1);
        if (zone.isEmpty() || zone.contains(u'%'))
            return false;
        text = text.left(percent);
    }
    const qsizetype gap = text.indexOf(u"::");
    if (gap < 0) {
        return group_count(text, true) == 8;
    }
    if (text.indexOf(u"::", gap + 1) >= 0)
        return false;
    const int head = group_count(text.left(gap), false);
    const int tail = group_count(text.mid(gap + 2), true);
    // "::" stands for at least one group of zeros.
    return head >= 0 && tail >= 0 && head + tail <= 7;
}

} // namespace

bool is_ip_addr(const QString& text) {
    return is_ipv4(text) || is_ipv6(text);
}

QString trim_ip(const QString& text) {
    qsizetype digits_start = text.size();
    while (digits_start > 0 && is_ascii_digit(text[digits_start - 1]))
        --digits_start;
    if (digits_start == text.size() || digits_start == 0 || text[digits_start - 1] != u'.')
        return text;
    return text.left(digits_start);
}
