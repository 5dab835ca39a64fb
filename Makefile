# make run   installs what is missing, builds, starts Orvex
# make test  installs what is missing, builds, runs every test
# make build builds only (installing the npm packages once if missing), into build/
#            (the executable is build/orvex)
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps build ui core run test test-core test-ui test-e2e test-sanitize bench clean
# The core embeds the front end's build: the targets run one after another
# even under make -j, so the core never takes a half-written ui/dist.
.NOTPARALLEL:

deps:
	@scripts/install-deps

# The front end's npm packages are installed once when they are missing, so
# `make build` works on a fresh clone too.
ui:
	@[ -x ui/node_modules/.bin/tsc ] || scripts/install-deps --npm-only
	cd ui && npm run build

core:
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); fi
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: ui core

run: deps build
	./$(BUILD_DIR)/orvex

test: deps build test-core test-ui test-e2e test-sanitize

test-core:
	scripts/install-agent-clis $(BUILD_DIR)/agent-clis
	cd $(BUILD_DIR) && ORVEX_AGENT_CLI_PREFIX=$(abspath $(BUILD_DIR))/agent-clis ctest --output-on-failure -j $(JOBS) --timeout 300

# The layer checker runs first: an import that breaks the front end's layers fails the tests.
test-ui:
	@[ -x ui/node_modules/.bin/depcruise ] || { rm -f ui/node_modules/.orvex-lock-stamp; scripts/install-deps --npm-only; }
	cd ui && npm run depcheck && npm test

# The end-to-end files run in E2E_SHARDS shares side by side, each with its
# own display and data.
E2E_SHARDS ?= 2
# The development build beside the release one (dev/, the same core) for its
# own end-to-end check.
test-e2e:
	cmake --build $(BUILD_DIR) -j $(JOBS) --target orvex_dev
	e2e/run-shards $(E2E_SHARDS) $(BUILD_DIR)/orvex

# The core tests that face outside input (the control endpoint and clients,
# the command dispatcher, the JSON reader and their fuzz runs) built with
# AddressSanitizer and UndefinedBehaviorSanitizer in their own tree.
SANITIZE_DIR ?= build-sanitize
test-sanitize: ui
	@if [ ! -f $(SANITIZE_DIR)/build.ninja ]; then \
	  cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_SANITIZE=ON; fi
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target orvex orvex_sanitize_tests
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -R '^sanitize\.'


bench: deps build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	bench/run $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) ui/dist
