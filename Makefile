# The README's commands.  `make demo` builds the library and runs the demo on
# its embedded sample; `make check` installs what the tests need and runs them all.
BUILD ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

.PHONY: all build demo check deps format format-check tidy install clean bench-peers

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/examples/tarpo_demo $(BUILD)/libTarpo.so

deps:
	bash scripts/install-deps.sh

check: deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	bash scripts/check-clang.sh

# The side-by-side run against SciPy, NumPy, statsmodels and R, pinned to one
# core; rewrites docs/performance.md and docs/images/perf_*.png.
BENCH_CPU ?= 2
bench-peers: deps build
	/usr/bin/python3 bench/peers.py --cpu $(BENCH_CPU) --library $(BUILD)/libTarpo.so

format:
	clang-format -i $$(bash scripts/sources.sh)

format-check:
	clang-format --dry-run -Werror $$(bash scripts/sources.sh)

tidy: $(BUILD)/CMakeCache.txt
	clang-tidy -p $(BUILD) $$(git ls-files 'src/*.cpp')

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) build-clang
