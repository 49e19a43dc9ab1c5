BUILD_DIR ?= build
WIN_BUILD_DIR ?= build-win
JOBS ?= $(shell nproc)

.PHONY: deps configure build build-win test run clean format

deps:
	@bash scripts/deps.sh

# Line tables only (-g1): backtraces keep file and line, the build is a fifth faster. The same flags in every
# clone let the compiler cache serve one clone's objects to the next.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 \
		-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELMORA_WERROR=ON -DVELMORA_WIN_BUILD_DIR=$(abspath $(WIN_BUILD_DIR)) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The Windows side of the platform layer, cross-built with mingw-w64 (platform only, no Qt); CTest runs its
# tests under Wine.
build-win: deps
	@bash scripts/win32_tests.sh build $(WIN_BUILD_DIR) $(JOBS)

test: build build-win
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The simulated counter: builds the program and the simulation only, plays the main scenario headless (or on the
# display when there is one), prints its timeline and writes the pictures to $(SIM_OUT)/pictures.
# KEEP=1 leaves the counter running after the last step; SCENARIO=<file> plays another scenario.
SIM_OUT ?= $(CURDIR)/sim-output
SCENARIO ?= sim/scenarios/counter_day.json
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target velmora_wp velmora_counter_sim
	@$(BUILD_DIR)/sim/velmora_counter_sim --scenario $(SCENARIO) --out $(SIM_OUT) --data $(CURDIR)/data \
		$(if $(KEEP),--keep-running,)

clean:
	@rm -rf $(BUILD_DIR) $(WIN_BUILD_DIR)

# clang-format (.clang-format) on the lines a change touches, never on the rest of the tree: by default the change
# not yet committed; FORMAT_BASE=<commit> takes every change since that commit (FORMAT_BASE=main: the branch's).
FORMAT_BASE ?= HEAD
format:
	@git clang-format --force --binary clang-format --extensions cpp,h $(FORMAT_BASE) -- src tests app sim fuzz bench tools win32

# ---- Sanitizers and benchmarks -------------------------------------------------------------------------------
# Each in a build folder of its own; CI keeps the plain build. JOBS=3 make sanitize on a shared machine.
SANITIZE_DIR ?= build-asan
TSAN_DIR ?= build-tsan
BENCH_DIR ?= build-bench
IDLE_SECONDS ?= 60

.PHONY: sanitize tsan bench

# AddressSanitizer and UndefinedBehaviorSanitizer (gcc), every test.
sanitize: deps
	@bash scripts/sanitize.sh address $(SANITIZE_DIR) $(JOBS)

# ThreadSanitizer, every test but the few that scripts/sanitize.sh leaves out with its reason.
tsan: deps
	@bash scripts/sanitize.sh thread $(TSAN_DIR) $(JOBS)

# Google Benchmark cases with their baselines and goals (table printed, JSON in the build folder), the panel read
# on a corpus of names drawn on the simulated desk (rates per kind, read times), then the program at rest on the
# simulated desk for IDLE_SECONDS.
bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -g1 -DNDEBUG" \
		-DCMAKE_CXX_FLAGS_RELEASE="-O2 -g1 -DNDEBUG" -DVELMORA_BENCHMARKS=ON -DVELMORA_WERROR=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target velmora_bench velmora_panel_read velmora_idle_probe
	@cd $(BENCH_DIR) && VELMORA_DATA_DIR=$(CURDIR)/data QT_QPA_PLATFORM=offscreen \
		bench/velmora_bench --json=$(abspath $(BENCH_DIR))/velmora_bench.json
	@cd $(BENCH_DIR) && QT_QPA_PLATFORM=offscreen \
		bench/velmora_panel_read --json=$(abspath $(BENCH_DIR))/velmora_panel_read.json
	@cd $(BENCH_DIR) && VELMORA_DATA_DIR=$(CURDIR)/data QT_QPA_PLATFORM=offscreen \
		bench/velmora_idle_probe --seconds=$(IDLE_SECONDS) --json=$(abspath $(BENCH_DIR))/velmora_idle.json

# ---- Fuzzing ---------------------------------------------------------------------------------------------------
# Every harness of fuzz/ under clang's libFuzzer for FUZZ_SECONDS each, in a build folder of its own, then a report
# of the time, runs and findings of each. make test replays the seed corpora only.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1

.PHONY: fuzz

fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) JOBS=$(JOBS) bash scripts/fuzz.sh $(FUZZ_DIR)
