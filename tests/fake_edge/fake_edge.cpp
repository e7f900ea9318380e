// A stand-in for n2n's edge. Like edge it takes the parameter file as its only argument, or
// "--help". Its behaviour comes from "--fake-..." lines of that file (edge.conf beside the program
// for the help run), preceded by the lines of the environment variable LANVOY_FAKE_EDGE_OPTIONS:
//
//   --fake-transcript NAME   replay a recorded transcript from the fixtures folder, byte for byte
//   --fake-line TEXT         write TEXT and a line feed to stdout
//   --fake-stderr TEXT       write TEXT and a line feed to stderr
//   --fake-raw TEXT          write TEXT with \n \r \t \\ \xNN escapes and no line feed added
//   --fake-invalid-utf8      write a line holding a byte that is neither UTF-8 nor GBK
//   --fake-sleep MS          pause
//   --fake-delay MS          pause after each later line written
//   --fake-ignore-term       ignore SIGTERM
//   --fake-run-forever       keep running after the output, until killed
//   --fake-exit N            exit status at the end (default 0)
//   --fake-help NAME         help run: replay this transcript (default: the real edge's help on
//                            the system built for, which lists adapters on Windows)
//   --fake-help-guids        help run: replay the Windows help that lists two adapters
//   --fake-help-exit N       help run: exit status
//   --fake-help-sleep MS     help run: pause before the help
//
// Output lines, transcripts and help come in the order given. The fixtures folder is
// $LANVOY_FIXTURES, else the one the build was configured with.
#include "support/Unescape.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Option = std::pair<std::string, std::string>;

void add_options(std::istream& in, std::vector<Option>& options) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("--fake-", 0) != 0)
            continue;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            options.emplace_back(line, "");
        else
            options.emplace_back(line.substr(0, space), line.substr(space + 1));
    }
}

std::vector<Option> read_options(const std::filesystem::path& file) {
    std::vector<Option> options;
    if (const char* env = std::getenv("LANVOY_FAKE_EDGE_OPTIONS")) {
        std::istringstream in(env);
        add_options(in, options);
    }
    std::ifstream in(file, std::ios::binary);
    add_options(in, options);
    return options;
}

std::filesystem::path fixtures_dir() {
    const char* env = std::getenv("LANVOY_FIXTURES");
    return env && *env ? std::filesystem::path(env) : std::filesystem::path(FAKE_EDGE_FIXTURES);
}

void sleep_ms(long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Writer {
public:
    void set_delay(long ms) { delay_ms_ = ms; }

    void write(std::FILE* stream, const std::string& bytes) const {
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        std::fflush(stream);
        if (delay_ms_ > 0)
            sleep_ms(delay_ms_);
    }

    bool replay(const std::string& name) const {
        std::ifstream in(fixtures_dir() / name, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "fake_edge: no transcript %s\n", name.c_str());
            return false;
        }
        std::string line;
        while (std::getline(in, line))
            write(stdout, in.eof() ? line : line + "\n");
        return true;
    }

private:
    long delay_ms_ = 0;
};

int run_help(const std::filesystem::path& program) {
    std::string transcript = FAKE_EDGE_DEFAULT_HELP;
    int status = 0;
    for (const auto& [key, value] : read_options(program.parent_path() / "edge.conf")) {
        if (key == "--fake-help")
            transcript = value;
        else if (key == "--fake-help-guids")
            transcript = "help-windows-gbk.txt";
        else if (key == "--fake-help-exit")
            status = std::stoi(value);
        else if (key == "--fake-help-sleep")
            sleep_ms(std::stol(value));
    }
    return Writer().replay(transcript) ? status : 2;
}

int run(const std::filesystem::path& conf) {
    const std::vector<Option> options = read_options(conf);
    int status = 0;
    bool forever = false;
    for (const auto& [key, value] : options) {
        if (key == "--fake-ignore-term")
            std::signal(SIGTERM, SIG_IGN);
        else if (key == "--fake-run-forever")
            forever = true;
        else if (key == "--fake-exit")
            status = std::stoi(value);
    }
    Writer writer;
    for (const auto& [key, value] : options) {
        if (key == "--fake-transcript" && !writer.replay(value))
            return 2;
        if (key == "--fake-line")
            writer.write(stdout, value + "\n");
        else if (key == "--fake-stderr")
            writer.write(stderr, value + "\n");
        else if (key == "--fake-raw")
            writer.write(stdout, unescape(value));
        else if (key == "--fake-invalid-utf8")
            writer.write(stdout, "bad \xff byte\n");
        else if (key == "--fake-sleep")
            sleep_ms(std::stol(value));
        else if (key == "--fake-delay")
            writer.set_delay(std::stol(value));
    }
    while (forever)
        sleep_ms(1000);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: edge <config file> | --help\n");
        return 1;
    }
    const std::string argument = argv[1];
    return argument == "--help" ? run_help(argv[0]) : run(argument);
}
