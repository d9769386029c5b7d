# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Tests running at once: two more than JOBS, since a test spends part of its time waiting on files, subprocesses and
# timers (on two cores, two tests at a time kept 1.4 cores busy, three 1.6).
TEST_JOBS ?= $(shell echo $$(($(JOBS) + 2)))
# Extra arguments for ninja, e.g. BUILD_FLAGS="-l 14" on a shared machine.
BUILD_FLAGS ?=
# WERROR=ON (the default, as CI builds): the stricter warnings, and warnings are errors; WERROR=OFF turns both off.
WERROR ?= ON
# The test folders under tests/ the ASan+UBSan run covers, each a pattern of the whole folder or layer ("kit",
# "platform/.*" for every platform folder, "gui" for every folder of the gui layer); empty: every test. The same patterns pick the folders'
# build targets from build-asan/test-folders.txt, so only those tests and the libraries they link are built.
ASAN_FOLDERS ?=
ASAN_LABELS = $(shell echo '$(strip $(ASAN_FOLDERS))' | tr -s ' ' '|')
# Left out of the TSan run: what hands over between threads through QVMainQueue::sync (every save to the parent
# from another thread does), a Qt blocking queued call whose semaphore lives in libQt6Core, which is not built with
# TSan: TSan sees neither side of the hand-over and reports the accesses on both sides as races. The main thread
# serving such hand-overs while it waits is the same call. die_after_fork=0: tests run the sqlite3 shell while a
# store's statistics thread runs; the child only execs. Once a test process has run the shell, TSan loses track of
# the main thread's locks ("failed to restore the stack") and reports accesses made under one mutex on both sides
# (even the checkpoint thread's stop flag): the test whose saves meet the index build while it runs the shell is
# left out; the store's threads are checked by the tests that run no shell beside them.
TSAN_SKIP_TESTS = ^platform_store_save_to_parent_test$$
TSAN_SKIP_CASES = -QVMainQueue.SyncRunsInlineOnTheMainThreadAndWaitsElsewhere:QVMainQueue.ServeUntilRunsTheHopsOfWorkTheMainThreadWaitsFor:QVStoreSchema.TextIndexIsBuiltAfterTheOpenAndAHalfBuiltOneIsFinishedNextTime
# new_delete_type_mismatch=0: Qt WebEngine's own Chromium code frees objects with a size other than the one it
# allocated (inside libQt6WebEngineCore, when a page closes); ASan cannot scope that check to one library.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/scripts/ubsan.supp \
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(CURDIR)/scripts/tsan.supp

.PHONY: run test test-run test-locale-run deps configure build bench format format-check tidy asan asan-address asan-address-build \
	asan-address-run asan-thread asan-thread-build asan-thread-run clean

run: build
	bash scripts/install-desktop-files.sh $(BUILD_DIR)
	OMP_THREAD_LIMIT=1 ./$(BUILD_DIR)/bin/Ordalo

test: build
	$(MAKE) test-run

# The tests of the build folder as it stands (`make test` builds first).
test-run:
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 900 -j $(TEST_JOBS)

# The model side's tests and the windows' once more under a German locale (the test main sets LANG and LC_ALL from
# ORDALO_TEST_LOCALE; the program's texts stay English): numbers read from or written to files, pasteboards and
# command lines must not follow the locale (the windows' tools print JSON too). scripts/install-deps.sh makes the locale.
LOCALE_TEST_LOCALE ?= de_DE.UTF-8
# Left out: the digests' and the folder events' tests, which read and write no number as text and take the longest.
LOCALE_TEST_LABELS = kit|platform|recognition|values|model|import|export|window
LOCALE_TEST_SKIP = ^(kit_digest_test|platform_fsevents_test)$$
test-locale-run:
	cd $(BUILD_DIR) && ORDALO_TEST_LOCALE=$(LOCALE_TEST_LOCALE) ctest --output-on-failure --timeout 900 \
		-j $(TEST_JOBS) -L '^($(LOCALE_TEST_LABELS))$$' -E '$(LOCALE_TEST_SKIP)'

deps:
	bash scripts/install-deps.sh

# The program and its tests are compiled by clang, as the ASan and UBSan build is: a batch of the model took GCC 48 s
# and clang 26 s of one idle core at -O2. COMPILERS= builds with the system's default compiler.
COMPILERS ?= -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORDALO_WERROR=$(WERROR) $(COMPILERS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) -- $(BUILD_FLAGS)

# The benchmarks, which `make build` leaves out: they are run by hand (bench/), never by the tests.
bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benches -- $(BUILD_FLAGS)

format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

format-check:
	bash scripts/check-format.sh

# clang-tidy with the checks of .clang-tidy over every source of the folders cmake/folder-layers.txt places, or
# over FILES (paths or patterns, e.g. FILES="model/QVDocument.cpp kit/.*"). It reads the build's compile commands,
# each unity batch standing for its sources (scripts/tidy-database.py, which prints their count beside the tree's),
# and the generated moc/ui files, so the build (benchmarks too) comes first. TIDY_JOBS: parallel clang-tidy runs.
# The tests' GCC-only warning options are unknown to clang.
TIDY_JOBS ?= $(JOBS)
tidy: build bench
	python3 scripts/tidy-database.py $(BUILD_DIR) $(BUILD_DIR)/tidy
	run-clang-tidy -p $(BUILD_DIR)/tidy -j $(TIDY_JOBS) -quiet -extra-arg=-Wno-unknown-warning-option $(FILES)

# ASan and UBSan over the tests (of ASAN_FOLDERS), then TSan over the queue and store tests, each in a build folder of
# its own. Only third-party faults are suppressed, in scripts/*.supp.
# A failed test runs once more, as in `make test`: SANE's test backend, which the scan tests drive through its helper
# process, now and then stops answering under load (the helper's time limit reports it, the test fails).
asan: asan-address asan-thread

# The sanitizer builds keep line tables only (-g1): enough for every report's file and line, and far less to compile
# and link than full debug information; -O1, as the sanitizers' guides advise, compiles faster than -O2. With
# ASAN_FOLDERS the developer tool is built without its window commands (ORDALO_TOOL_GUI_COMMANDS): the folders'
# tests run only its model-side commands, and the window, app and GUI-kit libraries stay unbuilt.
SANITIZER_CONFIGURE = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"

asan-address: asan-address-build
	$(MAKE) asan-address-run

# The ASan and UBSan build is compiled by clang as well: GCC's UBSan checks made a batch take twice as long to
# compile as clang's ASan and UBSan together, and this build compiles as many sources as the plain one.
ASAN_COMPILERS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

asan-address-build: deps
	cmake -S . -B build-asan $(SANITIZER_CONFIGURE) $(ASAN_COMPILERS) -DORDALO_SANITIZE=address,undefined \
		-DORDALO_TOOL_GUI_COMMANDS=$(if $(strip $(ASAN_FOLDERS)),OFF,ON)
	targets="$(if $(strip $(ASAN_FOLDERS)),$$(grep -E '^($(ASAN_LABELS)) ' build-asan/test-folders.txt | cut -d' ' -f2))" && \
		if [ -n "$(strip $(ASAN_FOLDERS))" ] && [ -z "$$targets" ]; then \
			echo "ASAN_FOLDERS matches no test folder: $(ASAN_FOLDERS)" >&2; exit 1; fi && \
		cmake --build build-asan -j $(JOBS) $${targets:+--target $$targets} -- $(BUILD_FLAGS)

# ASAN_TEST_LOCALE: runs them under that locale, as test-locale-run does (CI: German).
ASAN_TEST_LOCALE ?=
asan-address-run:
	cd build-asan && $(SANITIZER_ENV) $(if $(ASAN_TEST_LOCALE),ORDALO_TEST_LOCALE=$(ASAN_TEST_LOCALE)) \
		ctest --output-on-failure --timeout 1800 -j $(TEST_JOBS) $(if $(ASAN_FOLDERS),-L '^($(ASAN_LABELS))$$')

asan-thread: asan-thread-build
	$(MAKE) asan-thread-run

asan-thread-build: deps
	cmake -S . -B build-tsan $(SANITIZER_CONFIGURE) -DORDALO_SANITIZE=thread -DORDALO_TOOL_GUI_COMMANDS=OFF
	cmake --build build-tsan -j $(JOBS) --target ordalo_tests_platform_queue ordalo_tests_platform_store \
		-- $(BUILD_FLAGS)

asan-thread-run:
	cd build-tsan && $(SANITIZER_ENV) GTEST_FILTER='$(TSAN_SKIP_CASES)' \
		ctest --output-on-failure --timeout 1800 -j $(TEST_JOBS) -R '^platform_(queue|store)_' -E '$(TSAN_SKIP_TESTS)'

clean:
	rm -rf $(BUILD_DIR)
