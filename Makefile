# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test deps configure build format format-check asan clean

run: build
	bash scripts/install-desktop-files.sh $(BUILD_DIR)
	OMP_THREAD_LIMIT=1 ./$(BUILD_DIR)/bin/Ordalo

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 900 --repeat until-pass:2 -j $(JOBS)

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

format-check:
	bash scripts/check-format.sh

# ASan and UBSan over every test, then TSan over the queue and store tests, each in a build folder of its own.
asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORDALO_SANITIZE=address,undefined
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure --timeout 1800 -j $(JOBS)
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORDALO_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS) --target platform_queue_operation_test platform_queue_serial_test \
		platform_store_schema_test platform_store_context_test platform_store_save_to_parent_test \
		platform_store_differential_test store_kill_helper
	cd build-tsan && ctest --output-on-failure --timeout 1800 -j $(JOBS) -R '^platform_(queue|store)_'

clean:
	rm -rf $(BUILD_DIR)
