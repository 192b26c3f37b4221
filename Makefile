# SPDX-License-Identifier: MIT
# Convenience targets over CMake. `make demo` and `make test` do all the set-up a fresh
# machine needs (scripts/install-build-deps.sh installs what is missing).
BUILD_DIR ?= build
PREFIX ?= /usr/local
CMAKE ?= cmake
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: all build test demo install package bench fuzz coverage clean deps

all: build

deps:
	@sh scripts/install-build-deps.sh

# The objects of a static library need not wait for the libraries below it: with
# CMAKE_OPTIMIZE_DEPENDENCIES the layers compile side by side and only linking waits.
CONFIGURE = $(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_OPTIMIZE_DEPENDENCIES=ON $(CMAKE_FLAGS)

build: deps
	$(CONFIGURE)
	$(CMAKE) --build $(BUILD_DIR) -j $(JOBS)
	@touch $(BUILD_DIR)/make-build.stamp

# Quiet: the failures and CTest's summary on the terminal, everything else in
# build/test.log (scripts/quiet-test.sh). A run in which no test ran fails; the results
# also go to build/ctest-results.xml, which CI reads to fail on a skipped test.
test: deps
	@CONFIGURE="$(CONFIGURE)" CMAKE="$(CMAKE)" sh scripts/quiet-test.sh $(BUILD_DIR) $(JOBS)

# The demo builds only what it shows, the two programs and the sample-disk generator
# (not the tests, not the benchmark), and keeps the build's own lines to itself: they
# are printed, on the error stream, only when the configure or the build fails.
DEMO_TARGETS = demo_programs

demo: deps
	@output=$$( { $(CONFIGURE) && \
	  $(CMAKE) --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS); } 2>&1 ) || \
	  { printf '%s\n' "$$output" >&2; echo "make demo: the build failed" >&2; exit 1; }
	@sh scripts/demo.sh $(BUILD_DIR)

# Install and uninstall. `make install` uses the existing build when it is current
# (`sudo make install` after `make` builds nothing as root) and builds first otherwise;
# it records what it installed in the installed tree itself,
# PREFIX/share/unspool-retrack/install_manifest.txt. `make uninstall` with the same
# PREFIX and DESTDIR removes those files, and nothing else; it needs no build tree, so it
# works after `make clean`.
.PHONY: uninstall
install:
	@MAKE="$(MAKE)" CMAKE="$(CMAKE)" DESTDIR="$(DESTDIR)" sh scripts/install.sh "$(BUILD_DIR)" "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" sh scripts/uninstall.sh "$(BUILD_DIR)" "$(PREFIX)"

package: build
	cd $(BUILD_DIR) && cpack -G DEB

bench: build
	@sh scripts/install-build-deps.sh --bench || echo "bench: without strace the I/O figures are not taken" >&2
	sh bench/run.sh $(BUILD_DIR)

# Line coverage of each layer folder by the whole suite (build-coverage/).
coverage: deps
	sh scripts/coverage.sh build-coverage

fuzz:
	@sh scripts/install-build-deps.sh --fuzz
	sh scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) build-*

# The Windows programs: cross-built with mingw-w64 into build-windows/, tested under Wine
# (scripts/test-windows.sh), and packed into a zip with the README and manual pages.
WINDOWS_BUILD_DIR ?= build-windows

.PHONY: windows test-windows package-windows

windows:
	@sh scripts/install-build-deps.sh --windows
	$(CMAKE) -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	$(CMAKE) --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target unspool retrack

test-windows: windows
	$(CMAKE) --build $(WINDOWS_BUILD_DIR) -j $(JOBS)
	sh scripts/test-windows.sh $(WINDOWS_BUILD_DIR) $(JOBS)

package-windows: windows
	$(CMAKE) --build $(WINDOWS_BUILD_DIR) --target package_windows
