# The two commands that matter: `make run` and `make test`. Both install what they need first.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)

.PHONY: deps configure build test run bench package clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@bash scripts/test.sh $(BUILD_DIR)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

bench: build
	@bash bench/run.sh $(BUILD_DIR)

# A .deb for desktop users (release build; the program, its desktop entry and icons).
package: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target lumova
	@cd build/release && cpack -G DEB

clean:
	rm -rf build
