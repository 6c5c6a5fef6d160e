# Front end: `make run` runs the port report on the simulated PC, `make test` runs every test
# but the long ones, which `make test-long` runs.
BUILD ?= build
HOST := $(BUILD)/host
# The benchmarks' own optimised build, guided by the profile of a training run (profile/) and
# linked with link-time optimisation.
BENCH := $(BUILD)/bench
JOBS ?= $(shell nproc)
# This tree's own builds turn warnings into errors.
CMAKE_FLAGS := -G Ninja -DKORVEL_WERROR=ON

.PHONY: all deps host host-sanitized dos dos-near-calls-off corpus run run-dos test test-long test-host test-dos bench bench-lrzsz sanitize fuzz clean

all: host dos

deps:
	@scripts/install-deps

host: deps
	cmake -S . -B $(HOST) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_PROFILE_GUIDED=OFF -DKORVEL_LINK_TIME_OPTIMISED=OFF >/dev/null
	cmake --build $(HOST) -j $(JOBS)

include platform/dos/build.mk

run: host
	$(HOST)/korvel

# The three builds at once, then the three parts at once. The DOS PCs run in real time on a
# core or so each and leave the rest to the host suites, which run at a lower priority so that
# the emulators keep their pace; the builds do not run beside them, since a host that busy
# leaves QEMU's guest behind the line (tests/dos/harness.sh, "Time"). Each part's output comes
# whole when it is done; every part runs to its end.
test:
	@$(MAKE) --no-print-directory -k -j $(JOBS) --output-sync=target host host-sanitized dos dos-near-calls-off; \
	$(MAKE) --no-print-directory -k -j $(JOBS) --output-sync=target HOST_NICE="nice -n 10" \
		test-dos test-host sanitize

# The cases too long for make test (long=1 in tests/dos/run) on both builds, and every case on
# the build with near calls off: the three runs at once (each a few PCs in real time, no build
# beside them), each one's output whole when it is done.
test-long: dos dos-near-calls-off
	@$(MAKE) --no-print-directory -k -j 3 --output-sync=target long-near-calls-on long-near-calls-off \
		every-case-near-calls-off

.PHONY: long-near-calls-on long-near-calls-off every-case-near-calls-off
long-near-calls-on:
	tests/dos/run --long $(DOS_OUT)
long-near-calls-off:
	tests/dos/run --long $(DOS_OUT_NEAR_CALLS_OFF)
every-case-near-calls-off:
	tests/dos/run $(DOS_OUT_NEAR_CALLS_OFF)

# What runs the host suites; make test lowers their priority.
HOST_NICE ?=

test-host: host
	$(HOST_NICE) ctest --test-dir $(HOST) --output-on-failure -j $(JOBS)

# With near calls on, every case but the long ones (the corpus runs both ways in this build);
# then the build with near calls off on the cases that run each piece of hand-written
# assembly: start-up and its ends, the entry stubs and hooks, the interrupt gate, EXEC and the
# probes. make test-long runs every case on it.
DOS_NEAR_CALLS_OFF_CASES := platform arguments report-one-uart report-no-vector driver timers break-key \
  kvrun-child kvrun-exit-status echo-break pair
test-dos: dos dos-near-calls-off
	tests/dos/kit-checks $(DOS_OUT)
	tests/dos/run $(DOS_OUT)
	tests/dos/run $(DOS_OUT_NEAR_CALLS_OFF) $(DOS_NEAR_CALLS_OFF_CASES)

# The DOS build with near calls off (make dos DOS_NEAR_CALLS=off).
dos-near-calls-off: deps
	@$(MAKE) --no-print-directory dos DOS_NEAR_CALLS=off

bench: deps
	cmake -S . -B $(BENCH) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_PROFILE_GUIDED=ON -DKORVEL_LINK_TIME_OPTIMISED=ON >/dev/null
	cmake --build $(BENCH) -j $(JOBS) --target benches
	@for b in $(BENCH)/bench_*; do echo "== $$b"; $$b || exit 1; done

# lrzsz's own rates over a line paced as the DOS cases' is, for their figures to be read beside.
bench-lrzsz: deps
	scripts/lrzsz-rates

host-sanitized: deps
	cmake -S . -B $(BUILD)/sanitize $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/sanitize -j $(JOBS)

sanitize: host-sanitized
	$(HOST_NICE) ctest --test-dir $(BUILD)/sanitize --output-on-failure -j $(JOBS)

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
