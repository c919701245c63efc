# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# Paths inside the checkout count as relative, so ccache reuses objects across clones.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: deps configure build run test bench clean

deps:
	@scripts/setup-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Renders the bundled sample with a built-in look and its film character.
LOOK ?= golden-hour-400
run: build
	@mkdir -p out
	QUILLFERN_LOOKS="$(CURDIR)/resources/Looks" $(BUILD)/src/app/k58 --render samples/sample.jpg "out/sample-$(LOOK).jpg" --look "$(LOOK)" --film
	@echo "wrote $(CURDIR)/out/sample-$(LOOK).jpg"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	$(BUILD)/bench/k58_bench

clean:
	rm -rf $(BUILD)
