# make run   install what is missing, build, start the window
# make test  install what is missing, build, run every test
# make test-unit  build, run the unit tests only (label unit: no CUPS,
#             PostgreSQL or X server of their own), in seconds
# make format  lay out every tracked C++ file as .clang-format says
#             (make test's `format` test fails on a file that differs)
# make bench-peers  compare with the usual tools (docs/benchmarks.md)
# make screenshot  render the windows and a stamped page offscreen into docs/
# make check-windows  cross-compile the whole program for Windows, run every test under Wine
# make windows-zip  lumerith-<version>-windows-x64.zip in build-windows/ (docs/windows.md)
# make windows-installer  lumerith-<version>-setup.exe in build-windows/ (NSIS)
# make screenshot-windows  docs/windows-screenshot.png: lumerith.exe under Wine, as a Windows user sees it
# make check  the libraries and their tests under ASan and UBSan (clang, in
#             build-check/), then every fuzz harness for a few seconds on its seeds
# make fuzz   every fuzz harness for FUZZ_SECONDS (60) each, under ASan and UBSan
#             (clang, in build-fuzz/); what they find stays in build-fuzz/fuzz/corpus
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CHECK_BUILD ?= build-check
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CHECK_FUZZ_SECONDS ?= 10
# ON makes every warning an error, in the Linux, sanitizer and Windows
# builds alike; CI sets it (.ci/run).
WERROR ?= OFF

# Sanitizer builds: clang, optimised lightly with line tables only (enough for
# a report's stack, and much quicker to build than full debug information), and
# with assertions on.
SANITIZER_CMAKE = -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DLUMERITH_FUZZ=ON -DLUMERITH_WITH_BENCH=OFF

# Every report stops the program; leaks of system libraries are suppressed
# only as scripts/lsan-suppressions.txt explains.
SANITIZER_ENV = ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt:print_suppressions=0

.PHONY: all deps configure build run test test-unit format bench bench-peers screenshot screenshot-windows check-windows windows-zip windows-installer check fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

# Configured once (the preset `linux` configures the same); again when WERROR
# changes.
configure: deps
	@if [ ! -f $(BUILD)/build.ninja ] || ! grep -qx 'LUMERITH_WERROR:BOOL=$(WERROR)' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMERITH_WERROR=$(WERROR) >/dev/null; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-unit: build
	@cd $(BUILD) && ctest -L unit --output-on-failure -j $(JOBS)

format: deps
	@bash scripts/check-format.sh --fix

# docs/screenshot.png (the README's picture), screenshot-1366x768.png and
# screenshot-1920x1080.png (maximised on such screens), highlight.png (result
# rows with their keywords), settings_window.png and overlay_settings_window.png,
# rendered offscreen under the users' Japanese locale after a search over a copy of samples/ in
# /home/user/Documents/サンプル (made for the run, removed afterwards; the
# pictures show no path of this machine). Needs to run as root for that folder.
# docs/stamped_page.png: a page stamped with a Japanese watermark, rendered by MuPDF
screenshot: configure
	@cmake --build $(BUILD) --target test_app test_overlay -j $(JOBS)
	@mkdir -p docs
	@LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LANGUAGE= QT_QPA_PLATFORM=offscreen \
	  $(BUILD)/tests/test_app --screenshots=docs
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/test_overlay --stamped-page=docs/stamped_page.png

# The Windows code built with mingw-w64 and tested under Wine (docs/windows.md);
# its answers are compared with the Linux build's.
check-windows: configure
	@BUILD=$(BUILD) JOBS=$(JOBS) WERROR=$(WERROR) bash tests/windows/check.sh

# docs/windows-screenshot.png: lumerith.exe under Wine with the windows platform
# plugin, maximised on a 1366x768 Xvfb display with openbox, under the Japanese
# locale, after a search of a copy of samples/ in C:\共有資料\サンプル
# (tests/windows/window_test.sh, which then drives the window through its test).
screenshot-windows: configure
	@cmake --build $(BUILD) --target lumerith-make-icon lumerith-search -j $(JOBS)
	@cmake --preset windows-cross -DLUMERITH_HOST_MAKE_ICON=$(abspath $(BUILD))/tools/lumerith-make-icon >/dev/null
	@cmake --build --preset windows-cross --target lumerith
	@mkdir -p docs
	@bash tests/windows/window_test.sh build-windows/bin/lumerith.exe $(BUILD)/tools/lumerith-search docs/windows-screenshot.png

# The zip and the installer need the Linux build's lumerith-make-icon (the icon).
windows-zip: configure
	@cmake --build $(BUILD) --target lumerith-make-icon -j $(JOBS)
	@cmake --preset windows-cross -DLUMERITH_HOST_MAKE_ICON=$(abspath $(BUILD))/tools/lumerith-make-icon >/dev/null
	@cmake --build --preset windows-cross --target windows_zip

windows-installer: configure
	@cmake --build $(BUILD) --target lumerith-make-icon -j $(JOBS)
	@cmake --preset windows-cross -DLUMERITH_HOST_MAKE_ICON=$(abspath $(BUILD))/tools/lumerith-make-icon >/dev/null
	@cmake --build --preset windows-cross --target windows_installer

bench: build
	@bash scripts/bench.sh $(BUILD)

# lumerith-search beside pdfgrep, PyMuPDF, openpyxl, python-docx and ripgrep on a
# generated corpus, then the text cache and OCR of scanned pages; writes
# docs/benchmarks.md and docs/benchmarks.png.
bench-peers: build
	@bash scripts/install-bench-peers.sh
	@bash bench/peers/run.sh $(BUILD)

check: deps
	@if [ ! -f $(CHECK_BUILD)/build.ninja ] || ! grep -qx 'LUMERITH_WERROR:BOOL=$(WERROR)' $(CHECK_BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(CHECK_BUILD) $(SANITIZER_CMAKE) -DLUMERITH_ASAN=ON -DLUMERITH_WERROR=$(WERROR) >/dev/null; fi
	@cmake --build $(CHECK_BUILD) -j $(JOBS)
	@cd $(CHECK_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)
	@$(SANITIZER_ENV) bash scripts/fuzz.sh $(CHECK_BUILD) $(CHECK_FUZZ_SECONDS) --smoke

fuzz: deps
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(FUZZ_BUILD) $(SANITIZER_CMAKE) -DLUMERITH_WITH_GUI=OFF -DLUMERITH_WITH_TESTS=OFF >/dev/null; fi
	@cmake --build $(FUZZ_BUILD) --target fuzz_all -j $(JOBS)
	@$(SANITIZER_ENV) bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
