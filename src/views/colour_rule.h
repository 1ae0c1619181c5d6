#pragma once
/// A hex colour rule packed in 32 bits: first byte (0-7), last byte (8-15),
/// palette index (16-23, low 3 bits used), enabled (bit 24).

#include <cstdint>

using ColourRule = uint32_t;
