// Turns the escapes that test child programs accept in their scripts (\n, \r, \t, \xHH, \\) into bytes.
#pragma once

#include <string>

inline std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char code = text[++i];
        if (code == 'n')
            out += '\n';
        else if (code == 'r')
            out += '\r';
        else if (code == 't')
            out += '\t';
        else if (code == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += code;
    }
    return out;
}
