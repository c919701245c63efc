# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# Paths inside the checkout count as relative, so ccache reuses objects across clones.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: deps configure build run install test bench clean

deps:
	@scripts/setup-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Opens the window on the bundled sample photos, with a support folder of its own under
# out/ so it never touches your catalogue. Without a display it renders the sample with a
# built-in look and its film character instead.
LOOK ?= golden-hour-400
run: build
	@mkdir -p out/support
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  QUILLFERN_SUPPORT="$(CURDIR)/out/support" $(BUILD)/src/app/k58 samples; \
	else \
	  echo "run: no display here (DISPLAY and WAYLAND_DISPLAY are unset), so no window: rendering the sample instead"; \
	  QUILLFERN_LOOKS="$(CURDIR)/resources/Looks" $(BUILD)/src/app/k58 --render samples/sample.jpg "out/sample-$(LOOK).jpg" --look "$(LOOK)" --film && \
	  echo "wrote $(CURDIR)/out/sample-$(LOOK).jpg"; \
	fi

# Puts k58, its looks, the desktop entry, the icon and the file types under PREFIX.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	$(BUILD)/bench/k58_bench

clean:
	rm -rf $(BUILD)
