# Two entry points: `make run` builds and starts the program, `make test` builds and runs
# every test. Both install what they need first (scripts/setup).
PRESET ?= $(or $(TALLYMERE_PRESET),default)
SANITIZE ?= $(or $(TALLYMERE_SANITIZE_TESTS),1)
# Desktop tests depend on a window manager's timing and get one retry; logic tests get none,
# so a race in them shows.
DESKTOP_TESTS = ^(gui\.|smoke\.program$$|smoke\.alerts$$|smoke\.update$$|smoke\.meter$$|smoke\.autostart$$)

.PHONY: run test build setup format format-check clean

setup:
	@bash scripts/setup

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

run: build
	./build/$(PRESET)/tallymere

test: build format-check
	cd ui && npm run --silent typecheck && npm test --silent && npm run --silent test:e2e
	@if [ "$$TALLYMERE_REAL_PEERS" = 1 ]; then bash scripts/install-peers; fi
	logic=0; ctest --preset $(PRESET) -E '$(DESKTOP_TESTS)' || logic=$$?; \
	ctest --preset $(PRESET) -R '$(DESKTOP_TESTS)' --repeat until-pass:2 && exit $$logic
ifeq ($(SANITIZE),1)
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan --target test_util test_core test_run test_readers test_keyed test_sources test_reports test_shell test_config test_accounts test_start
	ctest --preset asan -R '^(util|core|run|readers|keyed|sources|reports|shell|config|accounts|start)\.'
endif

FORMAT_FILES = find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0

format:
	@$(FORMAT_FILES) | xargs -0 clang-format -i

# Every C++ file as clang-format writes it (`make format` rewrites them).
format-check: setup
	@$(FORMAT_FILES) | xargs -0 clang-format --dry-run --Werror

clean:
	rm -rf build
