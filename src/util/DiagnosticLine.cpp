#include "util/DiagnosticLine.h"

#include <exception>
#include <iostream>
#include <mutex>

void write_diagnostic_line(std::string_view line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << line << '\n' << std::flush;
}

std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}
