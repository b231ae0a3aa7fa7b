#!/bin/sh
# Builds qx2 three times with warnings as errors and runs every test in each build: optimised with
# GCC and with clang (the builds packagers make), and with AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each fuzzer for 20 s, four side by side. QX2_JOBS sets how
# many compile and test jobs run at once (default: one per processor).
set -eu
cd "$(dirname "$0")/.."
jobs=${QX2_JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQX2_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DQX2_WERROR=ON
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX2_SANITIZE=ON -DQX2_WERROR=ON \
  -DQX2_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# What a fuzzer finds is kept in fuzz/regressions/, which the builds above replay from then on.
scripts/fuzz.sh 20
