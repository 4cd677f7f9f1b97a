# The two set-up commands: `make run` and `make test`. Both install what they
# need on a fresh Debian 12 machine, then build into build/.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
NODE_PROJECTS := ui devserver

.PHONY: all deps node configure build run test test-sanitize bench soak package clean

all: build

deps:
	@bash scripts/install-deps.sh

# npm ci only when a lockfile changed since the last install.
node: deps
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

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 900

# The tests again, against a build with ASan, LSan and UBSan in its own folder.
SANITIZE_DIR ?= build-sanitize
test-sanitize: node
	@if [ ! -f $(SANITIZE_DIR)/CMakeCache.txt ]; then cmake -S . -B $(SANITIZE_DIR) -G Ninja -DNB_SANITIZE=ON $(CMAKE_FLAGS); fi
	@cmake --build $(SANITIZE_DIR)
	@bash tests/sanitize/run.sh $(SANITIZE_DIR)

bench: build
	@bash bench/run.sh $(BUILD_DIR)

# NB_SOAK_MINUTES (default 60) of the program under faults; a benchmark too.
soak: build
	@bash bench/soak.sh $(BUILD_DIR)

package: build
	@bash scripts/package.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
