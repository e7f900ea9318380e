#pragma once

#include <QString>

// One plain line on standard output, written whole even when several threads report at once.
void write_diagnostic_line(const QString& line);

// The message of the exception being handled; call only inside a catch block.
QString current_exception_text();
