# quillctl: `make run ARGS='…'` and `make test` are the two entry points.
#
# Two build trees:
# - $(BUILD_DIR): g++, RelWithDebInfo, the program linked as shipped; `make
#   run`, the plain test run, the compile commands of `make tidy`;
# - $(CLANG_DIR): clang++, Debug, every file built with AddressSanitizer,
#   UBSan and libFuzzer's instrumentation; the tests run in it under the
#   sanitizers, and the fuzz targets (linked with libFuzzer) live in it.
BUILD_DIR ?= build
CLANG_DIR ?= build-clang
BENCH_DIR ?= build-bench
JOBS ?= $(shell nproc)
# WERROR=ON makes every compiler warning an error (CI sets it).
WERROR ?= OFF
# DEBUG_INFO=OFF builds $(BUILD_DIR) without debugging information (CI sets
# it): the same code in about two thirds of g++'s time.
DEBUG_INFO ?= ON
FUZZ_SECONDS ?= 5
CMAKE_FLAGS ?=

# ccache shares its cache between checkouts in other folders (fresh clones).
# Depend mode takes the headers a file includes from the compiler's own list
# (-MD) instead of running the preprocessor once more for each file it has
# not seen: a cold cache (CI) costs next to nothing over no cache at all.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_DEPEND := true

.PHONY: deps configure build configure-clang build-clang test test-fast test-asan run bench fuzz fuzz-smoke \
	warnings format-check tidy clean

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_WERROR=$(WERROR) \
		-DQM_DEBUG_INFO=$(DEBUG_INFO) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Linked by lld: the test programs of this tree are large (half a gigabyte,
# most of it debugging information, for the biggest) and lld links the whole
# tree in a quarter of the time that ld takes.
configure-clang: deps
	cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DQM_SANITIZE=ON -DQM_FUZZ=ON -DQM_WERROR=$(WERROR) $(CMAKE_FLAGS)

build-clang: configure-clang
	cmake --build $(CLANG_DIR) -j $(JOBS)

# Runs every test, then once more under AddressSanitizer and UBSan.
test: test-fast test-asan

test-fast: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --schedule-random -j $(JOBS)

test-asan: build-clang
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir $(CLANG_DIR) --output-on-failure --schedule-random -j $(JOBS)

# Build output goes to standard error so that standard output is quillctl's own.
run:
	@$(MAKE) --no-print-directory build >&2
	@./$(BUILD_DIR)/src/cli/quillctl $(ARGS)

# The Google Benchmark programs, then bench/move_compare.sh with this tree's
# quillctl (its working-copy moves against git's: a few minutes).
bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/qm_bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done
	./bench/move_compare.sh $(BENCH_DIR)/src/cli/quillctl

# The fuzz targets alone, in the sanitizer tree.
fuzz: configure-clang
	cmake --build $(CLANG_DIR) -j $(JOBS) --target qm_fuzz_targets

# Every fuzz target over its seeds (fuzz/seeds/<name>) for a few seconds; new
# inputs go to a throw-away folder, never into the seeds.
fuzz-smoke: fuzz
	@set -e; for target in $(CLANG_DIR)/fuzz/fuzz_*; do \
	  name=$${target##*/fuzz_}; seeds=fuzz/seeds/$$name; \
	  [ -d "$$seeds" ] || { echo "fuzz-smoke: no seeds for $$name (add $$seeds)" >&2; exit 1; }; \
	  limit=""; [ "$$name" = mib ] && limit="-max_len=4096"; \
	  work=$$(mktemp -d); \
	  if "$$target" -max_total_time=$(FUZZ_SECONDS) $$limit "$$work" "$$seeds" > "$$work.log" 2>&1; then \
	    echo "fuzz-smoke: $$name ok"; rm -rf "$$work" "$$work.log"; \
	  else tail -n 40 "$$work.log" >&2; echo "fuzz-smoke: $$name failed" >&2; exit 1; fi; \
	done

# Everything that the tests and CI build, by both compilers with every warning
# an error: both trees (the fuzz targets are compiled in $(BUILD_DIR) too,
# not linked). A later `make test` with WERROR=ON builds nothing more.
warnings: WERROR = ON
warnings: build build-clang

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
	rm -rf $(BUILD_DIR) $(CLANG_DIR) $(BENCH_DIR)
