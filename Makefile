# Front end: `make run` runs the port report on the simulated PC, `make test` runs every test.
BUILD ?= build
HOST := $(BUILD)/host
# The benchmarks' own optimised build, guided by the profile of a training run (profile/).
BENCH := $(BUILD)/bench
JOBS ?= $(shell nproc)
# This tree's own builds turn warnings into errors.
CMAKE_FLAGS := -G Ninja -DKORVEL_WERROR=ON

.PHONY: all deps host dos run run-dos test test-host test-dos bench sanitize fuzz clean

all: host dos

deps:
	@scripts/install-deps

host: deps
	cmake -S . -B $(HOST) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_PROFILE_GUIDED=OFF >/dev/null
	cmake --build $(HOST) -j $(JOBS)

include platform/dos/build.mk

run: host
	$(HOST)/korvel

test: test-host sanitize test-dos

test-host: host
	ctest --test-dir $(HOST) --output-on-failure -j $(JOBS)

test-dos: dos
	tests/dos/run $(DOS_OUT)

bench: deps
	cmake -S . -B $(BENCH) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_PROFILE_GUIDED=ON >/dev/null
	cmake --build $(BENCH) -j $(JOBS) --target benches
	@for b in $(BENCH)/bench_*; do echo "== $$b"; $$b || exit 1; done

sanitize: deps
	cmake -S . -B $(BUILD)/sanitize $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	ctest --test-dir $(BUILD)/sanitize --output-on-failure -j $(JOBS)

# The long randomized campaign under the sanitizers: FUZZ_SEEDS cases from FUZZ_SEED on.
FUZZ_SEED ?= 1000000
FUZZ_SEEDS ?= 2500
FUZZ_CALLS ?= 4000
fuzz: deps
	cmake -S . -B $(BUILD)/sanitize $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/sanitize -j $(JOBS) --target test_fuzz
	scripts/fuzz-campaign $(BUILD)/sanitize/test_fuzz $(FUZZ_SEED) $(FUZZ_SEEDS) $(FUZZ_CALLS) $(JOBS)

clean:
	rm -rf $(BUILD)
