# Two entry points: `make run` builds and starts the program, `make test` builds and runs
# every test. Both install what they need first (scripts/setup).
PRESET ?= $(or $(TALLYMERE_PRESET),default)
SANITIZE ?= $(or $(TALLYMERE_SANITIZE_TESTS),1)
# The logic tests are built and run once: under the sanitizers in their own build (the ci
# preset's keeps warnings as errors), or with SANITIZE=0 in the preset's build.
SAN_PRESET = $(if $(filter ci,$(PRESET)),ci-asan,asan)
LOGIC_PRESET = $(if $(filter 1,$(SANITIZE)),$(SAN_PRESET),$(PRESET))
LOGIC_TESTS = ^(util|core|run|readers|keyed|sources|reports|shell|config|accounts|start)\.
# ctest runs as many tests at once as the run may use cores (nproc honours the CPU affinity, so
# `taskset -c 0,1 make test` runs two); a desktop test counts for two (its PROCESSORS), being a
# whole X session and a web view. The presets leave the number to this line.
TEST_JOBS := $(shell nproc)
# Desktop tests depend on a window manager's timing and get one retry; logic tests get none,
# so a race in them shows.
DESKTOP_TESTS = ^(gui\.|smoke\.program$$|smoke\.alerts$$|smoke\.update$$|smoke\.meter$$|smoke\.autostart$$)

.PHONY: run test build program setup format format-check names-check layers-check clean

setup:
	@bash scripts/setup

# The whole preset: the program, the test programs and the benchmarks.
build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

# Only what the program needs (the program and its pages), so a first start does not wait
# for the tests to build.
program: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) --target tallymere

run: program
	./build/$(PRESET)/tallymere

# The native tests all run even when some fail; each failed group is named at the end.
test: setup format-check names-check layers-check
	@cmake --preset $(PRESET) >/dev/null
ifeq ($(SANITIZE),1)
	@cmake --build --preset $(PRESET) --target programs
	@cmake --preset $(SAN_PRESET) >/dev/null
	@cmake --build --preset $(SAN_PRESET) --target logic_tests
else
	@cmake --build --preset $(PRESET)
endif
	cd ui && npm run --silent typecheck && npm test --silent && npm run --silent test:e2e
	@if [ "$$TALLYMERE_REAL_PEERS" = 1 ]; then bash scripts/install-peers; fi
	@failed=""; \
	ctest --preset $(LOGIC_PRESET) -j$(TEST_JOBS) -R '$(LOGIC_TESTS)' || failed="$$failed logic($(LOGIC_PRESET))"; \
	ctest --preset $(PRESET) -j$(TEST_JOBS) -R '^(gui|smoke)\.' -E '$(DESKTOP_TESTS)' || failed="$$failed desktop"; \
	ctest --preset $(PRESET) -j$(TEST_JOBS) -R '$(DESKTOP_TESTS)' --repeat until-pass:2 || failed="$$failed desktop(retried)"; \
	if [ -n "$$failed" ]; then echo "make test: failed:$$failed (each list of failed tests is above)"; exit 1; fi

FORMAT_FILES = find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0

format:
	@$(FORMAT_FILES) | xargs -0 clang-format -i

# Every C++ file as clang-format writes it (`make format` rewrites them).
format-check: setup
	@$(FORMAT_FILES) | xargs -0 clang-format --dry-run --Werror

# No name a file keeps to itself repeats among the files of one target: unity builds compile
# them several to a unit, and a file added or removed changes which ones meet.
names-check:
	@python3 scripts/check_file_local_names_test.py 2>/dev/null || python3 scripts/check_file_local_names_test.py
	@python3 scripts/check-file-local-names

# No file includes a header of a layer above its own (the layers are listed in the script).
layers-check:
	@python3 scripts/check_layers_test.py 2>/dev/null || python3 scripts/check_layers_test.py
	@python3 scripts/check-layers

clean:
	rm -rf build
