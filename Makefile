# The two commands: `make demo` runs the main job, `make test` runs the tests.
# `make install` (PREFIX, DESTDIR) and `make package` (the Debian package).
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := flv scan link tvlinks http resolve player_http
# Warnings are errors in CI; locally they are shown.
WERROR := $(if $(CI),ON,OFF)

.PHONY: all setup build test test-plain test-asan demo install package bench fuzz clean

all: build

setup:
	@scripts/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_WERROR=$(WERROR)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The sanitizer build keeps line tables only (-g1): its reports name file and
# line, and it compiles faster than with full debug information.
$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
		-DOMBRIX_SANITIZE=ON -DOMBRIX_WERROR=$(WERROR)

test: setup test-plain test-asan

test-plain: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

test-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest -j $(JOBS) --output-on-failure --timeout 600

# The demo from the build tree, its devices and contact sheet in $(BUILD)/demo-run.
demo: build
	@$(BUILD)/demo/ombrix-demo $(BUILD)/demo-run

# DESTDIR stages the tree (DESTDIR=/tmp/stage PREFIX=/usr puts it in /tmp/stage/usr).
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# $(BUILD)/ombrix_VERSION_ARCH.deb, for `apt-get install ./$(BUILD)/ombrix_*.deb`.
package: build
	cd $(BUILD) && cpack

# Not part of `make test`: speed figures, each against its yardstick; the
# FLV one writes a 500 MB file. One line a comparison.
bench: build
	@$(BUILD)/bench/startup_bench 200 /bin/true $(BUILD)/bench/cxx_hello "$(BUILD)/platform/browser/iexplore --help" "$(BUILD)/platform/player/player.exe --help"
	@bench/run_tap_bench.sh $(BUILD)
	@$(BUILD)/bench/download_bench $(BUILD)/platform/browser/iexplore
	@$(BUILD)/bench/classify_link_bench --benchmark_min_time=0.2
	@bench/run_flv_bench.sh $(BUILD)
	@bench/run_player_bench.sh $(BUILD)

# Not part of `make test`: builds the fuzz programs with clang and runs each
# for FUZZ_SECONDS on its corpus (docs/fuzzing.md).
$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DOMBRIX_FUZZ=ON -DOMBRIX_SANITIZE=ON

fuzz:
	@scripts/setup fuzz
	@$(MAKE) --no-print-directory $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@tests/fuzz/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
