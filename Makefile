# make demo: build and run the Python demo. make test: every test.
JOBS ?= $(shell nproc)
PYTHON ?= python3
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# Seconds per fuzz target: a short run in make test, a longer one in make fuzz.
FUZZ_SMOKE_SECONDS ?= 20
FUZZ_SECONDS ?= 600
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE=$(shell command -v $(PYTHON))

.PHONY: all setup build build-asan build-tsan build-fuzz test test-cpp test-python test-asan test-tsan fuzz fuzz-smoke demo bench clean

all: build

setup:
	bash scripts/setup

# The libraries, the module and the test programs (benchmarks: make bench;
# example programs: make demo).
build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: setup
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DPYKOV_SANITIZE=ON -DPYKOV_PYTHON=OFF -DPYKOV_BENCH=OFF -DPYKOV_EXAMPLES=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Only the threaded test programs (PYKOV_TSAN_TESTS in CMakeLists.txt).
build-tsan: setup
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DPYKOV_TSAN=ON -DPYKOV_PYTHON=OFF -DPYKOV_BENCH=OFF -DPYKOV_EXAMPLES=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tsan_tests

build-fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DPYKOV_FUZZ=ON -DPYKOV_TESTS=OFF -DPYKOV_PYTHON=OFF -DPYKOV_BENCH=OFF -DPYKOV_EXAMPLES=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target zip_fuzz kocz_fuzz metadata_fuzz zip_mount_fuzz

# File-system readers under libFuzzer; a crash input lands in $(FUZZ_BUILD)/crashes/.
fuzz-smoke: build-fuzz
	bash scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

fuzz: build-fuzz
	bash scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

test: build build-asan build-tsan
	$(MAKE) --no-print-directory fuzz-smoke
	$(MAKE) --no-print-directory test-python
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure
	$(MAKE) --no-print-directory test-tsan
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-cpp: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-python: build
	@if ls tests/python/test_*.py >/dev/null 2>&1; then \
	  PYKOV_BUILD_DIR=$(abspath $(BUILD)) $(PYTHON) -m pytest -q tests/python; \
	else echo "no Python tests yet"; fi

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_BUILD) -L tsan -j $(JOBS) --output-on-failure

demo: build
	cmake --build $(BUILD) -j $(JOBS) --target examples
	@mkdir -p $(BUILD)/demo
	PYTHONPATH=$(abspath $(BUILD))/python $(PYTHON) examples/demo.py $(BUILD)/demo

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench_*; do [ -x $$b ] && $$b; done
	PYTHONPATH=$(abspath $(BUILD))/python $(PYTHON) bench/model_save.py
	PYTHONPATH=$(abspath $(BUILD))/python $(PYTHON) bench/held_tree.py

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
