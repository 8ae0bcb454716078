# tatitati: `make run` plays the intro, `make test` runs every test. Both install what they need.
.PHONY: all setup release debug asan run test bench format clean assets

all: release

setup:
	@scripts/install-deps

build/%/build.ninja: CMakeLists.txt CMakePresets.json | setup
	@cmake --preset $* >/dev/null

release debug asan: %: setup build/%/build.ninja
	@cmake --build --preset $@

run: release
	build/release/tatitati $(ARGS)

test: setup build/release/build.ninja build/asan/build.ninja
	cmake --build --preset release
	cmake --build --preset asan
	ctest --preset release
	ctest --preset asan

bench: release
	build/release/bench/tatitati_bench

# Rebuild the committed pictures under assets/pictures/ from their sources and designs.
assets:
	tools/make-assets

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
