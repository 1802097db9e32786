# make run   install what is missing, build, start the window
# make test  install what is missing, build, run every test
# make bench-peers  compare with the usual tools (docs/benchmarks.md)
# make screenshot  render the window offscreen into docs/screenshot.png
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test bench bench-peers screenshot clean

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

# docs/screenshot.png: the window rendered offscreen after a search over samples/
screenshot: configure
	@cmake --build $(BUILD) --target test_app -j $(JOBS)
	@mkdir -p docs
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/test_app --screenshot=docs/screenshot.png

bench: build
	@bash scripts/bench.sh $(BUILD)

# lumerith-search beside pdfgrep, PyMuPDF, openpyxl, python-docx and ripgrep on a
# generated corpus; writes docs/benchmarks.md and docs/benchmarks.png.
bench-peers: build
	@bash scripts/install-bench-peers.sh
	@bash bench/peers/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
