# Quick start: `make bench` builds the release programs and prints the
# benchmark figures; `make test` builds everything and runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
SANITIZE := build/sanitize
FUZZ := build/fuzz

.PHONY: all release bench test test-release test-sanitize fuzz clean

all: release

release:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

bench: release
	bash bench/run.sh $(RELEASE)

test: test-release test-sanitize

test-release: release
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTOLMARIN_SANITIZE=ON
	cmake --build $(SANITIZE) -j $(JOBS) --target unit_tests
	ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS) -L unit

# Fuzz targets need clang: make fuzz, then e.g. build/fuzz/fuzz/fuzz_uci -max_total_time=600
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTOLMARIN_FUZZ=ON
	cmake --build $(FUZZ) -j $(JOBS)

clean:
	rm -rf build
