BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test clean

deps:
	@bash scripts/deps.sh

# Line tables only (-g1): backtraces keep file and line, the build is a fifth faster. The same flags in every
# clone let the compiler cache serve one clone's objects to the next.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 \
		-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELMORA_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

clean:
	@rm -rf $(BUILD_DIR)
