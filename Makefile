# The site's build, tests, demo and benchmarks. `make test` and `make run`
# install what they need first.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# More golvia-server flags for make run, such as --listen 127.0.0.1:9090.
RUN_FLAGS ?=
# make install PREFIX=DIR installs there instead of CMake's prefix.
PREFIX ?=

.PHONY: deps browser-deps configure build test run install bench clean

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
	$(BUILD)/golvia-server --demo $(RUN_FLAGS)

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

bench: build
	for program in $(BUILD)/bench/bench_*; do $$program; done

clean:
	rm -rf $(BUILD)
