// The heap allocations of the benchmark process so far (every `operator new`); benchmarks read
// it around their timed loops. The counting replacement lives in engine_bench.cpp.
#pragma once

#include <cstdint>

namespace bench {
std::uint64_t allocation_count();
}  // namespace bench
