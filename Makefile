# The site's build, tests, demo and benchmarks. `make test` and `make run`
# install what they need first.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps browser-deps configure build test run bench clean

deps:
	scripts/deps.sh

browser-deps:
	scripts/browser-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build browser-deps
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/golvia-server --demo

bench: build
	scripts/bench-deps.sh
	python3 bench/run_bench.py $(BUILD)

clean:
	rm -rf $(BUILD)
