// The recorded edge transcripts (shared/fixtures/edge) as tests read them.
#pragma once

#include <string>
#include <vector>

// $LANVOY_FIXTURES, else the folder the build was configured with.
std::string fixtures_dir();

// A transcript's bytes, and its lines as the runner cuts them (at each line feed, the line feed
// dropped, a last line without one kept) before decoding.
std::string fixture_bytes(const std::string& name);
std::vector<std::string> fixture_lines(const std::string& name);
