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

# docs/screenshot.png: the main window rendered offscreen after a search over
# samples/; docs/settings_window.png: the display settings window;
# docs/overlay_settings_window.png: the overlay settings window;
# docs/stamped_page.png: a page stamped with a Japanese watermark, rendered by MuPDF
screenshot: configure
	@cmake --build $(BUILD) --target test_app test_overlay -j $(JOBS)
	@mkdir -p docs
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/test_app --screenshot=docs/screenshot.png \
	  --settings-screenshot=docs/settings_window.png --overlay-settings-screenshot=docs/overlay_settings_window.png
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
