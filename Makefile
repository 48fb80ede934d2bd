# The two commands a new user needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

SANITIZE_DIR ?= build-sanitize

.PHONY: run test test-sanitize setup build web cpp bench clean

run: build
	scripts/run.sh

test: build
	scripts/test.sh

# The back end alone, built with ASan and UBSan: its unit and HTTP suites and the fuzz run.
test-sanitize: setup
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENDALO_WITH_SHELL=OFF \
	  -DVENDALO_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

setup:
	scripts/setup.sh

build: setup web cpp

# The shell embeds web/dist, so the page is built before the C++ programs.
web:
	cd web && npm run build

cpp:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

bench: build
	bench/run.sh

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) web/dist
