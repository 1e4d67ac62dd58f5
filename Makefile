# The site's build, tests, demo and benchmarks. `make test` and `make run`
# install what they need first.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The sanitizer builds, each in a folder of its own, with clang.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
SANITIZER_CMAKE = -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DGOLVIA_WERROR=ON
# The AddressSanitizer build holds the fuzz targets too.
ASAN_CONFIGURE = cmake -S . -B $(ASAN_BUILD) $(SANITIZER_CMAKE) -DGOLVIA_SANITIZE=address,undefined -DGOLVIA_FUZZ=ON
FUZZ_SECONDS ?= 300
SOAK_SECONDS ?= 300
# More golvia-server flags for make run, such as --listen 127.0.0.1:9090.
RUN_FLAGS ?=
# make install PREFIX=DIR installs there instead of CMake's prefix.
PREFIX ?=
# make deb builds the Debian package there.
DEB_BUILD ?= build-deb

.PHONY: deps browser-deps reliability-deps package-deps configure build test sanitizer-test fuzz soak run install deb bench clean

deps:
	scripts/deps.sh

browser-deps:
	scripts/browser-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

reliability-deps:
	scripts/reliability-deps.sh

package-deps:
	scripts/package-deps.sh

# As CI runs it: a compiler warning fails the build.
test: CMAKE_FLAGS += -DGOLVIA_WERROR=ON
test: build browser-deps reliability-deps package-deps
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) sanitizer-test

# The unit and end-to-end tests (the labelled ones: one label per test
# program) again under AddressSanitizer and UndefinedBehaviorSanitizer,
# with each fuzz target replaying its corpus, then searching a few seconds
# from a fixed seed (the same verdict on every run); the concurrency tests
# (the server's and the reliability tests) under ThreadSanitizer. Each build
# makes only the programs it runs.
sanitizer-test: reliability-deps
	$(ASAN_CONFIGURE)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target test_programs fuzz_targets
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L .
	cmake -S . -B $(TSAN_BUILD) $(SANITIZER_CMAKE) -DGOLVIA_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_reliability test_server
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L '^(reliability|server)$$'

# Every fuzz target for FUZZ_SECONDS, all at once.
fuzz: reliability-deps
	$(ASAN_CONFIGURE)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target fuzz_targets
	scripts/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS)

# The long reliability runs, SOAK_SECONDS each, in the plain build.
soak: build reliability-deps
	scripts/soak.sh $(BUILD) $(SOAK_SECONDS)

# Builds the server alone, not the test and benchmark programs.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target golvia-server
	$(BUILD)/golvia-server --demo $(RUN_FLAGS)

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package golvia-server, in DEB_BUILD.
deb: package-deps
	scripts/build-deb.sh $(DEB_BUILD) $(JOBS)

bench: build
	scripts/bench-deps.sh
	python3 bench/run_bench.py $(BUILD) $(BENCH_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(DEB_BUILD)
