// The fuzz targets built into the replay program, by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzTarget fuzzTargets[];
extern const std::size_t fuzzTargetCount;
