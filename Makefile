# quillctl: `make run ARGS='…'` and `make test` are the two entry points.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
BENCH_DIR ?= build-bench
FUZZ_DIR ?= build-fuzz
WARN_DIR ?= build-warnings
JOBS ?= $(shell nproc)
# WERROR=ON makes every compiler warning an error (CI sets it).
WERROR ?= OFF
FUZZ_SECONDS ?= 5
CMAKE_FLAGS ?=

# ccache shares its cache between checkouts in other folders (fresh clones).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: deps configure build test test-fast test-asan run bench fuzz fuzz-smoke warnings format-check tidy clean

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Runs every test, then once more under AddressSanitizer and UBSan.
test: test-fast test-asan

test-fast: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --schedule-random -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir $(ASAN_DIR) --output-on-failure --schedule-random -j $(JOBS)

# Build output goes to standard error so that standard output is quillctl's own.
run:
	@$(MAKE) --no-print-directory build >&2
	@./$(BUILD_DIR)/src/cli/quillctl $(ARGS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/qm_bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TESTS=OFF -DQM_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# Every fuzz target over its seeds (fuzz/seeds/<name>) for a few seconds; new
# inputs go to a throw-away folder, never into the seeds.
fuzz-smoke: fuzz
	@set -e; for target in $(FUZZ_DIR)/fuzz/fuzz_*; do \
	  name=$${target##*/fuzz_}; seeds=fuzz/seeds/$$name; \
	  [ -d "$$seeds" ] || { echo "fuzz-smoke: no seeds for $$name (add $$seeds)" >&2; exit 1; }; \
	  limit=""; [ "$$name" = mib ] && limit="-max_len=4096"; \
	  work=$$(mktemp -d); \
	  if "$$target" -max_total_time=$(FUZZ_SECONDS) $$limit "$$work" "$$seeds" > "$$work.log" 2>&1; then \
	    echo "fuzz-smoke: $$name ok"; rm -rf "$$work" "$$work.log"; \
	  else tail -n 40 "$$work.log" >&2; echo "fuzz-smoke: $$name failed" >&2; exit 1; fi; \
	done

# Everything, tests included, built by clang with every warning an error.
warnings: deps
	CXX=clang++ cmake -S . -B $(WARN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(WARN_DIR) -j $(JOBS)

# The style of every tracked C++ file, bench/ and fuzz/ included (.clang-format);
# fails on any file that clang-format would change.
format-check: deps
	git ls-files -z '*.h' '*.cpp' | xargs -0 -n 64 -P $(JOBS) clang-format-14 --dry-run --Werror

# clang-tidy with the committed .clang-tidy (its checks and header filter) over
# the production sources of src/ (tests and testing/ folders aside), in
# parallel, from the compile commands of $(BUILD_DIR). Any finding fails; each
# is listed once. Files that passed are remembered by the text they are made
# of (scripts/tidy), so an unchanged file is not checked twice.
tidy: configure
	./scripts/tidy $(BUILD_DIR) $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(WARN_DIR)
