# make run   install what is missing, build, start the window
# make test  install what is missing, build, run every test
# make bench-peers  compare with the usual tools (docs/benchmarks.md)
# make screenshot  render the windows and a stamped page offscreen into docs/
# make check-windows  cross-compile the Windows platform and storage layers, test them under Wine
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test bench bench-peers screenshot check-windows clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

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

# The Windows code built with mingw-w64 and tested under Wine (docs/windows.md).
check-windows: deps
	@bash tests/windows/check.sh

bench: build
	@bash scripts/bench.sh $(BUILD)

# lumerith-search beside pdfgrep, PyMuPDF, openpyxl, python-docx and ripgrep on a
# generated corpus; writes docs/benchmarks.md and docs/benchmarks.png.
bench-peers: build
	@bash scripts/install-bench-peers.sh
	@bash bench/peers/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
