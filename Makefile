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
# Debug information of every tree: line tables, which give each frame of a
# sanitizer report or a debugger's backtrace its function, file and line.
# DEBUG_INFO=-g adds types and variables.
DEBUG_INFO ?= -g1
BUILD_TYPE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG"
CMAKE_FLAGS ?= -G Ninja $(BUILD_TYPE_FLAGS) -DPython_EXECUTABLE=$(shell command -v $(PYTHON))
# The ASan/UBSan tree is optimised at -O1, the level AddressSanitizer is made
# for: every check stays, and its sources compile in about 60% of the time.
ASAN_OPT_FLAGS = -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 $(DEBUG_INFO) -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 $(DEBUG_INFO) -DNDEBUG"

.PHONY: all check-layers setup build build-demo build-asan build-tsan build-fuzz test test-cpp test-python test-python-asan test-asan test-tsan fuzz fuzz-smoke demo bench clean

all: build

# make test runs the set-up once, then its stages with SETUP_DONE set.
setup:
ifndef SETUP_DONE
	bash scripts/setup
endif

CONFIGURE = cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# The libraries, the module and the test programs (benchmarks: make bench;
# example programs: make demo).
build: setup
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# What the demo runs: the libraries, the module and the example programs, no
# test program.
build-demo: setup
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target pykov examples

# Also the extension module, for the Python tests under the sanitizers.
build-asan: setup
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) $(ASAN_OPT_FLAGS) -DPYKOV_SANITIZE=ON -DPYKOV_PYTHON=ON -DPYKOV_BENCH=OFF -DPYKOV_EXAMPLES=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Only the threaded test programs (PYKOV_TSAN_TESTS in CMakeLists.txt).
build-tsan: setup
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DPYKOV_TSAN=ON -DPYKOV_PYTHON=OFF -DPYKOV_BENCH=OFF -DPYKOV_EXAMPLES=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tsan_tests

build-fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -G Ninja $(BUILD_TYPE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DPYKOV_FUZZ=ON -DPYKOV_TESTS=OFF -DPYKOV_PYTHON=OFF -DPYKOV_BENCH=OFF -DPYKOV_EXAMPLES=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target zip_fuzz kocz_fuzz metadata_fuzz zip_mount_fuzz

# File-system readers under libFuzzer, JOBS targets at a time; a crash input
# lands in $(FUZZ_BUILD)/crashes/.
RUN_FUZZ_SMOKE = bash scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(JOBS)
fuzz-smoke: build-fuzz
	$(RUN_FUZZ_SMOKE)

fuzz: build-fuzz
	bash scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

# Include arrows point one way: ko, kovfs, model, pykov, and inside model the
# core does not include model/utils.
check-layers:
	$(PYTHON) scripts/check_layers.py

RUN_TEST_CPP = ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
test-cpp: build
	$(RUN_TEST_CPP)

# The Python tests run in JOBS processes (pytest-xdist).
RUN_TEST_PYTHON = PYKOV_BUILD_DIR=$(abspath $(BUILD)) $(PYTHON) -m pytest -q -n $(JOBS) tests/python
test-python: build
	$(RUN_TEST_PYTHON)

# The Python tests against the module built with ASan and UBSan. The
# interpreter is not built with them: the runtime and libstdc++ are loaded
# first, and Python allocates with malloc, so that ASan sees every block.
# Leaks are checked at each interpreter's exit; the suppressions name the
# interpreter's own allocators only (see the file).
RUN_TEST_PYTHON_ASAN = \
  LD_PRELOAD="$(shell $(CXX) -print-file-name=libasan.so) $(shell $(CXX) -print-file-name=libstdc++.so)" \
  PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(abspath tests/python/lsan_suppressions.txt) PYKOV_BUILD_DIR=$(abspath $(ASAN_BUILD)) \
  $(shell $(PYTHON) -c 'import sys; print(sys.executable)') -m pytest -q -n $(JOBS) tests/python
test-python-asan: build-asan
	$(RUN_TEST_PYTHON_ASAN)

RUN_TEST_ASAN = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure
test-asan: build-asan
	$(RUN_TEST_ASAN)

RUN_TEST_TSAN = TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_BUILD) -L tsan -j $(JOBS) --output-on-failure
test-tsan: build-tsan
	$(RUN_TEST_TSAN)

# Every build, then every run; each stage's time is printed as it ends and
# listed again at the end.
STAGE_TIMES = $(abspath $(BUILD))/stage-times.txt
STAGE = STAGE_TIMES=$(STAGE_TIMES) bash scripts/stage
SUBMAKE = $(MAKE) --no-print-directory SETUP_DONE=1
test:
	@mkdir -p $(BUILD) && rm -f $(STAGE_TIMES)
	@$(STAGE) setup $(MAKE) --no-print-directory setup
	@$(STAGE) layers $(PYTHON) scripts/check_layers.py
	@$(STAGE) build $(SUBMAKE) build
	@$(STAGE) build-asan $(SUBMAKE) build-asan
	@$(STAGE) build-tsan $(SUBMAKE) build-tsan
	@$(STAGE) build-fuzz $(SUBMAKE) build-fuzz
	@$(STAGE) fuzz-smoke $(RUN_FUZZ_SMOKE)
	@$(STAGE) test-python $(RUN_TEST_PYTHON)
	@$(STAGE) test-python-asan $(RUN_TEST_PYTHON_ASAN)
	@$(STAGE) test-asan $(RUN_TEST_ASAN)
	@$(STAGE) test-tsan $(RUN_TEST_TSAN)
	@$(STAGE) test-cpp $(RUN_TEST_CPP)
	@echo "make test stages (JOBS=$(JOBS), $$(nproc) processors):"; cat $(STAGE_TIMES); \
	  awk '{ s += $$2 } END { printf "%-12s %8.1f s\n", "total", s }' $(STAGE_TIMES)

demo: build-demo
	@mkdir -p $(BUILD)/demo
	PYTHONPATH=$(abspath $(BUILD))/python $(PYTHON) examples/demo.py $(BUILD)/demo

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench_*; do [ -x $$b ] && $$b; done
	PYTHONPATH=$(abspath $(BUILD))/python $(PYTHON) bench/model_save.py
	PYTHONPATH=$(abspath $(BUILD))/python $(PYTHON) bench/held_tree.py
	PYTHONPATH=$(abspath $(BUILD))/python $(PYTHON) bench/kov20_tree_save.py

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
