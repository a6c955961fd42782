# The one entry point: `make run` builds and starts the program, `make test`
# builds and runs every test. Both install what they need first.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
# Tests run two per core: many of them wait on a window, a page, a server or
# a child process for much of their time, and two per core keeps the
# processors busy.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
BUILD ?= build
CMAKE_FLAGS ?=

PACKAGES := $(shell grep -v '^\#' tools/debian-packages.txt)

.PHONY: all deps configure build test test-main test-asan test-fuzz format format-check run bench fuzz fuzz-run booster-sky clean

all: build

# Installs the Debian packages of tools/debian-packages.txt; calls apt-get
# only when one of them is missing.
deps:
	@tools/deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS)

# `make test` (and so CI) builds with every compiler warning an error
# (VESK_WERROR): a new warning fails it. It builds the benchmarks too
# (VESK_BENCH), so that a change that breaks `make bench` fails it as well.
# The build folder keeps both settings.
TEST_FLAGS := -DVESK_WERROR=ON -DVESK_BENCH=ON

test: deps
	@grep -qs '^VESK_WERROR:BOOL=ON' $(BUILD)/CMakeCache.txt && \
	  grep -qs '^VESK_BENCH:BOOL=ON' $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) $(TEST_FLAGS)
	@$(MAKE) --no-print-directory build format-check test-main test-asan test-fuzz

# Every C++ file of the project, formatted by the repository's .clang-format
# (clang-format from Debian, installed by `make deps`).
FORMAT_FILES = find src tests bench tools \( -name '*.cpp' -o -name '*.h' \) -print0

format: deps
	$(FORMAT_FILES) | xargs -0 clang-format -i

# Fails, naming the file and line, on a file that `make format` would change.
format-check: deps
	@$(FORMAT_FILES) | xargs -0 clang-format --dry-run -Werror

# A test that hangs is stopped after 15 minutes: a busy machine runs the
# slowest suites (a desktop, a web engine, the service in a namespace) for
# several minutes.
test-main:
	tools/test-session.sh ctest --test-dir $(BUILD) -j $(TEST_JOBS) --output-on-failure --timeout 900

# The kit and its tests again, with AddressSanitizer and UBSan.
test-asan: deps
	@[ -f build-asan/build.ninja ] || cmake -S . -B build-asan -G Ninja -DVESK_SANITIZE=ON -DVESK_KIT_ONLY=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 tools/test-session.sh \
	  ctest --test-dir build-asan -j $(TEST_JOBS) --output-on-failure --timeout 900

# One fuzz target built as `make fuzz` builds them (clang, build-fuzz/), then
# run once over each input of its corpus. The rest of `make test` builds with
# GCC, which takes code that clang refuses: this keeps the fuzz route open.
# The share links' reader reaches the kit's hand-written vector paths.
FUZZ_CHECK ?= ShareKeysFuzz
test-fuzz: deps
	@[ -f build-fuzz/build.ninja ] || CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DVESK_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_CHECK)
	build-fuzz/tests/fuzz/$(FUZZ_CHECK) tests/fuzz/corpus/$(FUZZ_CHECK)/*

# LINK: a link (quelt:, vesk:) handed to the program, or to the one that
# already runs. With everything installed and built, the road to the
# program costs one question to the package database, ninja's look at the
# build and a glance at the desktop entry; the terminal then reads the
# program's own lines. (`make install` puts it where it updates itself.)
# The build's own work and errors still show; ninja's word that there was
# none, and the glob check it makes every time, do not.
export LINK
run: deps configure
	@set -o pipefail; cmake --build $(BUILD) -j $(JOBS) | sed -u \
	  -e '/^ninja: no work to do\.$$/d' \
	  -e '/^\[[0-9]*\/[0-9]*\] Re-checking globbed directories\.\.\.$$/d'
	@tools/install-desktop-entry.sh $(BUILD)/src/app/vesk
	@tools/run.sh $(BUILD)/src/app/vesk $${LINK:+"$$LINK"}

# Installs the program as an updatable bundle: $(PREFIX)/Vesk.
PREFIX ?= $(HOME)/.local/opt
install: build
	tools/install-bundle.sh $(BUILD) $(PREFIX)
	tools/install-desktop-entry.sh $(PREFIX)/Vesk/vesk

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=ON -DVESK_KIT_ONLY=OFF
	cmake --build build-bench -j $(JOBS) --target benches
	@for b in build-bench/bench/*Bench; do echo "== $$b"; $$b || exit 1; done

fuzz: deps
	@[ -f build-fuzz/build.ninja ] || CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DVESK_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	@echo "fuzz targets: $$(ls build-fuzz/tests/fuzz/*Fuzz | xargs -n1 basename | tr '\n' ' ')"
	@echo "run one with: build-fuzz/tests/fuzz/NAME tests/fuzz/corpus/NAME"

# Every fuzz target (or FUZZ_TARGETS) for FUZZ_SECONDS, FUZZ_PARALLEL at a time;
# a failing input stays in its corpus folder. FUZZ_TIMEOUT: seconds per input.
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4
FUZZ_TIMEOUT ?= 10
FUZZ_TARGETS ?=
fuzz-run: fuzz
	FUZZ_TIMEOUT=$(FUZZ_TIMEOUT) tools/fuzz-run.sh $(FUZZ_SECONDS) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

# Draws the booster page's sky pictures again (src/web/boosterpage/sky/*.webp,
# committed; a test fails when they no longer match their drawing).
booster-sky: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target booster-sky
	$(BUILD)/src/web/booster-sky

clean:
	rm -rf build build-asan build-bench build-fuzz
