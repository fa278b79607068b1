#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test under ctest:
# the unit and window tests, the engine tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the parallel rendering tests under
# ThreadSanitizer, and the PDF fuzz target for three minutes.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

JOBS=${JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$JOBS"
(cd build && ctest --output-on-failure -j"$JOBS")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPICTAVEL_ENGINE_ONLY=ON \
  -DPICTAVEL_SANITIZE="address,undefined" >/dev/null
cmake --build build-asan -j"$JOBS" --target engine_tests pictavel-convert
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j"$JOBS" -L engine)

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DPICTAVEL_ENGINE_ONLY=ON \
  -DPICTAVEL_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$JOBS" --target engine_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -R '^ParallelPages\.')

# The PDF fuzz target: the engine built by clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, the regression inputs replayed, then three
# minutes of libFuzzer from the seeds; its closing lines are printed.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTAVEL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$JOBS" --target pdf_fuzzer pdf_fuzz_replay
(cd build-fuzz && ctest -V -L 'fuzz|regressions')
