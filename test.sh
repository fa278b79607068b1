#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test under ctest:
# the unit and window tests, the engine tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the parallel rendering tests under
# ThreadSanitizer, and the PDF fuzz target for three minutes.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

JOBS=${JOBS:-$(nproc)}

# Each step is a preset of CMakePresets.json: its build folder, options,
# targets, test selection and sanitizer settings.
cmake --preset release >/dev/null
cmake --build --preset release -j"$JOBS"
ctest --preset release -j"$JOBS"

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$JOBS"
ctest --preset asan -j"$JOBS"

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$JOBS"
ctest --preset tsan

# The PDF fuzz target: the engine built by clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, the regression inputs replayed, then three
# minutes of libFuzzer from the seeds; its closing lines are printed.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$JOBS"
ctest --preset fuzz
