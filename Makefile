# The two commands that matter: `make run` and `make test`. Both install what they need first.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)

# The sanitizer checks that `make test` runs after the suite: each fuzz target for
# FUZZ_SMOKE_SECONDS, and the ThreadSanitizer tests. `make fuzz FUZZ_SECONDS=N` runs longer.
FUZZ_SMOKE_SECONDS ?= 8
FUZZ_SECONDS ?= 60
# `make chaos`: real turns against lumova-service under random realtime and HTTP faults (the
# suite runs 200 of them); CHAOS_SEED repeats a run.
CHAOS_FAULTS ?= 1000

.PHONY: deps configure build test run bench fuzz tsan chaos package bundle clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@bash scripts/test.sh $(BUILD_DIR)
	@bash scripts/tsan.sh
	@bash scripts/fuzz.sh $(FUZZ_SMOKE_SECONDS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

bench: build
	@bash bench/run.sh $(BUILD_DIR)

# A .deb for desktop users (release build; the program, its desktop entry and icons).
package: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target lumova
	@cd build/release && cpack -G DEB

# The relocatable per-user bundle build/bundle/lumova-<version>-linux-<arch>.tar.gz (the form the
# self-update installs; install.sh inside puts it under ~/.local/lib/lumova).
bundle: configure
	@cmake --build $(BUILD_DIR) --target lumova
	@bash scripts/bundle.sh $(BUILD_DIR) build/bundle

fuzz: deps
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

tsan: deps
	@bash scripts/tsan.sh

chaos: configure
	@cmake --build $(BUILD_DIR) --target tst_delivery lumova-service
	@QT_QPA_PLATFORM=offscreen LUMOVA_CHAOS_FAULTS=$(CHAOS_FAULTS) $(if $(CHAOS_SEED),LUMOVA_CHAOS_SEED=$(CHAOS_SEED)) \
		$(BUILD_DIR)/tests/chat/tst_delivery chaos

clean:
	rm -rf build
