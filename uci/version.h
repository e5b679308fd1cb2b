// The release number of the programs. It must equal the VERSION file of the
// source tree, which names the release downloads; a protocol test compares
// the two through "tolmarin --version".
#pragma once

constexpr const char* EngineVersion = "1.0.0";
