// Diagnostic lines: edge's reformatted output, process starts and exits, caught errors. They go to
// standard output as plain text, one whole line at a time, whichever thread reports.
#pragma once

#include <functional>
#include <string>
#include <string_view>

void write_diagnostic_line(std::string_view line);

// Where a component sends its diagnostic lines: write_diagnostic_line, unless a test reads them.
using DiagnosticSink = std::function<void(std::string_view line)>;

// The message of the exception being handled; call only inside a catch block.
std::string current_exception_text();
