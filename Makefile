# The two commands a new user needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Set-up may have fetched a Node.js that suits the lock file into tools/node (scripts/setup.sh).
export PATH := $(CURDIR)/tools/node/bin:$(PATH)

SANITIZE_DIR ?= build-sanitize

.PHONY: run test test-sanitize setup build web cpp run-programs bench clean

# Only the two programs it starts; each step is skipped when its inputs did not change.
run: setup web run-programs
	scripts/run.sh

test: build
	scripts/test.sh

# The back end alone, built with ASan and UBSan, under the traffic where memory and undefined-
# behaviour faults show: hostile clients of the transport, the HTTP suite against the real server
# and the fuzz run at every action, on SQLite (the PostgreSQL runs repeat the same code paths
# above the store). Its logic is checked by the normal build's suites on both stores.
SANITIZE_TARGETS := pelor-cloud pelor_cloud_transport_tests pelor_cloud_http_tests \
  pelor_cloud_fuzz_tests
test-sanitize: setup
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENDALO_WITH_SHELL=OFF \
	  -DVENDALO_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target $(SANITIZE_TARGETS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS) -L '^sanitize$$'

setup:
	scripts/setup.sh

build: setup web cpp

# The shell embeds web/dist, so the page is built before the C++ programs.
WEB_INPUTS := $(shell find web/src web/public web/build catalog -type f 2>/dev/null) \
  web/index.html web/vite.config.js web/package.json web/package-lock.json
web: web/dist/index.html
web/dist/index.html: $(WEB_INPUTS) | setup
	cd web && npm run build
	touch $@

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

cpp: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run-programs: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ruvedoro pelor-cloud

bench: build
	bench/run.sh
	bench/settle.sh
	bench/sales_stats.sh
	node bench/lines/run.mjs
	node bench/print/run.mjs
	node bench/designer/run.mjs
	bench/hostile.sh
	bench/stock.sh
	bench/business.sh
	bench/rights.sh
	bench/desktop/run.sh

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) web/dist
