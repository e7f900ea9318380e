// Diagnostic lines written into a stream, one per line, for tests that read them back.
#pragma once

#include "util/DiagnosticLine.h"

#include <ostream>

inline DiagnosticSink lines_into(std::ostream& out) {
    return [&out](std::string_view line) { out << line << '\n'; };
}
