# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# Unity batches take a third off a clean build; `make UNITY=OFF` (or
# `cmake -DK58_UNITY=OFF build`) compiles file by file, for quicker rebuilds after an edit.
UNITY ?= ON
# Paths inside the checkout count as relative, so ccache reuses objects across clones.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: deps configure build run install test bench sanitize-configure sanitize sanitize-core clean

deps:
	@scripts/setup-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DK58_UNITY=$(UNITY)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Opens the window on the bundled sample photos, with a support folder of its own under
# out/ so it never touches your catalogue or settings. Without a display it renders the
# sample with a built-in look and its film character instead, with the same folder.
LOOK ?= golden-hour-400
run: build
	@mkdir -p out/support
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  QUILLFERN_SUPPORT="$(CURDIR)/out/support" $(BUILD)/src/app/k58 samples; \
	else \
	  echo "run: no display here (DISPLAY and WAYLAND_DISPLAY are unset), so no window: rendering the sample instead"; \
	  QUILLFERN_SUPPORT="$(CURDIR)/out/support" QUILLFERN_LOOKS="$(CURDIR)/resources/Looks" $(BUILD)/src/app/k58 --render samples/sample.jpg "out/sample-$(LOOK).jpg" --look "$(LOOK)" --film && \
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

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their own.
# Any report fails the run; tests/lsan.supp holds the leaks that belong to libraries we use. The
# options hold for the build too, which runs the test programs to list their tests. The test
# programs' own code is unoptimised there: under the sanitizers it compiles in under half the time.
# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamically loaded library's TLS block that
# malloc placed 16 bytes past a page for an old glibc's, reads its bounds from the allocator's
# chunk header, and the leak check at exit dies scanning them ("Tracer caught signal 11"). Later
# runtimes ask the allocator instead. The leak check still finds what such TLS holds: the blocks
# are heap chunks the thread's own static TLS leads to.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer -g1
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
SANITIZE_CMAKE = -G Ninja -DCMAKE_BUILD_TYPE=Release -DK58_BENCH=OFF -DK58_TEST_OPTIMISE=-O0 -DK58_TEST_TIMEOUT=900 -DK58_SELFTEST_TIMEOUT=1800 \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
sanitize-configure: deps
	cmake -S . -B $(SANITIZE_BUILD) $(SANITIZE_CMAKE)

sanitize: sanitize-configure
	$(SANITIZE_ENV) cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) --timeout 900

# The part CI runs after `make test`: the tests of the vector kernels, the decoders and the
# stores (core_NAME: the files each tests/NAME/CMakeLists.txt names; the end-to-end renders and
# the vision networks run in `make sanitize` alone), in a build of their own where only the
# libraries they test are instrumented (SANITIZE_PLAIN come from the release build), at each
# vector width this processor has (QUILLFERN_VECTOR), the widest first: every test at the widest, then at each narrower width
# the tests that asked the width there (scripts/sanitize-passes), a share of a program's tests in
# each process, the shares made by the tests' times in the release build's last run. The width
# tables run every width whatever the variable says, so they run with the widest alone.
SANITIZE_CORE ?= platform engine library
SANITIZE_CORE_BUILD ?= build-sanitize-core
SANITIZE_PLAIN ?= edit colour looks
SANITIZE_WIDTHS ?= $(if $(shell grep -qw avx512f /proc/cpuinfo && echo y),avx512) \
	$(if $(shell grep -qw avx2 /proc/cpuinfo && echo y),avx2) scalar
sanitize-core: build
	cmake -S . -B $(SANITIZE_CORE_BUILD) $(SANITIZE_CMAKE) \
	  -DK58_PLAIN_LIBRARIES="$(subst $(eval) ,;,$(strip $(SANITIZE_PLAIN)))" -DK58_PLAIN_FROM=$(abspath $(BUILD))
	$(SANITIZE_ENV) cmake --build $(SANITIZE_CORE_BUILD) -j $(JOBS) --target $(addprefix core_,$(SANITIZE_CORE))
	$(SANITIZE_ENV) K58_TEST_COSTS=$(abspath $(BUILD))/Testing/Temporary/CTestCostData.txt \
	  scripts/sanitize-passes $(SANITIZE_CORE_BUILD) $(JOBS) '$(addprefix core_,$(SANITIZE_CORE))' $(SANITIZE_WIDTHS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(SANITIZE_CORE_BUILD)
