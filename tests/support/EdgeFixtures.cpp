#include "support/EdgeFixtures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string fixtures_dir() {
    const char* env = std::getenv("LANVOY_FIXTURES");
    return env && *env ? std::string(env) : std::string(LANVOY_FIXTURES_SOURCE);
}

std::string fixture_bytes(const std::string& name) {
    std::ifstream in(fixtures_dir() + "/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("no fixture " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> fixture_lines(const std::string& name) {
    const std::string bytes = fixture_bytes(name);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t feed; (feed = bytes.find('\n', start)) != std::string::npos; start = feed + 1)
        lines.push_back(bytes.substr(start, feed - start));
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}
