# The two commands a new user needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test setup build web cpp bench clean

run: build
	scripts/run.sh

test: build
	scripts/test.sh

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
	rm -rf $(BUILD_DIR) web/dist
