# The two set-up commands: `make run` and `make test`. Both install what they
# need on a fresh Debian 12 machine, then build into build/.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
NODE_PROJECTS := ui devserver
# Where the system's node is too old for the page's toolchain, the Node.js of
# scripts/node/ is installed here, and it comes first on PATH for every step.
NODE_TOOLCHAIN_DIR := build/node
export PATH := $(CURDIR)/$(NODE_TOOLCHAIN_DIR)/bin:$(PATH)

.PHONY: all deps test-deps desktop-deps node configure build run test test-desktops test-sanitize test-fresh bench soak soak-engine package clean fuzz-build fuzz fuzz-regress

all: build

# Three tiers: building and running; the tests; KDE Plasma for the desktop
# tests (a large install, kept out of `make test`).
deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --tests

desktop-deps:
	@bash scripts/install-deps.sh --desktops

# npm ci only when a lockfile changed since the last install.
node: deps
	@bash scripts/node-toolchain.sh $(NODE_TOOLCHAIN_DIR)
	@for p in $(NODE_PROJECTS); do \
	  if [ -f $$p/package-lock.json ] && { [ ! -f $$p/node_modules/.package-lock.json ] || [ $$p/package-lock.json -nt $$p/node_modules/.package-lock.json ]; }; then \
	    echo "npm ci in $$p"; (cd $$p && npm ci --no-audit --no-fund --loglevel=error) || exit 1; \
	  fi; \
	done

configure: node
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ]; then cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS); fi

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

# A test that fails is run once more, and its first failure stays in the
# output: a pass on the second run is still a failure to read.
test: test-deps build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 900 --label-exclude desktops --repeat until-pass:2

# The bar on the desktops too heavy for every run (KDE Plasma).
test-desktops: desktop-deps build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 900 --label-regex desktops

# The tests again, against a build with ASan, LSan and UBSan in its own folder.
SANITIZE_DIR ?= build-sanitize
test-sanitize: test-deps node
	@if [ ! -f $(SANITIZE_DIR)/CMakeCache.txt ]; then cmake -S . -B $(SANITIZE_DIR) -G Ninja -DNB_SANITIZE=ON $(CMAKE_FLAGS); fi
	@cmake --build $(SANITIZE_DIR)
	@bash tests/sanitize/run.sh $(SANITIZE_DIR)

bench: test-deps build
	@bash bench/run.sh $(BUILD_DIR)

# NB_SOAK_MINUTES (default 150) of the program, a panel every NB_SOAK_PANEL_EVERY
# seconds (default 20, 0 for none), under faults (NB_SOAK_FAULTS=0 for none).
soak: test-deps build
	@bash bench/soak.sh $(BUILD_DIR)

# The web engine alone at the soak's panel pace, for comparing with the soak.
soak-engine: test-deps build
	@bash bench/engine_churn/run.sh $(BUILD_DIR)

package: build
	@bash scripts/package.sh $(BUILD_DIR)

# The fuzz targets (tests/fuzz) in a clang build of their own: `make fuzz`
# runs each for NB_FUZZ_SECONDS and prints a table; `make fuzz-regress` runs
# each over its committed corpus only.
FUZZ_BUILD_DIR ?= build-fuzz
NB_FUZZ_SECONDS ?= 120

fuzz-build: test-deps
	@if [ ! -f $(FUZZ_BUILD_DIR)/CMakeCache.txt ]; then \
	  CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DNB_FUZZ=ON $(CMAKE_FLAGS); fi
	@cmake --build $(FUZZ_BUILD_DIR)

fuzz: fuzz-build
	@NB_FUZZ_SECONDS=$(NB_FUZZ_SECONDS) bash tests/fuzz/run.sh $(FUZZ_BUILD_DIR)

fuzz-regress: fuzz-build
	@bash tests/fuzz/run.sh $(FUZZ_BUILD_DIR) --regress

# `make test` as a newcomer runs it: on a pristine Debian 12 made with
# debootstrap, from a clone of this repository's committed HEAD, as root.
test-fresh: test-deps
	@bash tests/fresh/run.sh

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_BUILD_DIR)
