#pragma once

#include <array>
#include <cstdint>

// The 1024-byte image of a real program ("LectroFlute"), shipped in tests/data.
std::array<uint8_t, 1024> loadLectroFlute();
