# tatitati: `make run` plays the intro, `make test` runs every test. Both install what they need.
.PHONY: all setup release debug asan run test bench format clean assets

all: release

setup:
	@scripts/install-deps

build/%/build.ninja: CMakeLists.txt CMakePresets.json | setup
	@cmake --preset $* >/dev/null

release debug asan: %: setup build/%/build.ninja
	@cmake --build --preset $@

# In a window where there is a display; elsewhere headless, saying so.
run: release
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  build/release/tatitati $(ARGS); \
	else \
	  echo "make run: no display here, so the intro plays headless (unseen);" \
	       "build/release/tatitati --record tatitati.mp4 makes a video of it"; \
	  build/release/tatitati --headless $(ARGS); \
	fi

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

# The browser version: `make web` builds the static site build/web/site (index.html, tatitati.js,
# tatitati.wasm; the build prints its gzip size); `make serve` serves it on 127.0.0.1:$(PORT).
# The web build packs its pictures with the release build's packer.
.PHONY: web serve
PORT ?= 8000

build/web/build.ninja: CMakeLists.txt CMakePresets.json | setup release
	@cmake --preset web >/dev/null

web: release build/web/build.ninja
	@cmake --build --preset web

serve: web
	@echo "tatitati: serving build/web/site at http://127.0.0.1:$(PORT)/ (Ctrl-C stops)"
	@python3 -m http.server --bind 127.0.0.1 --directory build/web/site $(PORT)

# The README's pictures: a short GIF of each scene under docs/, recorded by the program itself
# (320 x 240: the 4:3 shape), each kept under 1 MB.
.PHONY: media
MEDIA_RECORD = build/release/tatitati --quiet --force --size 320x240 --record
MEDIA = docs/title.gif docs/warp.gif docs/logo.gif docs/greets.gif

media: release
	@mkdir -p docs
	$(MEDIA_RECORD) docs/title.gif --to warp
	$(MEDIA_RECORD) docs/warp.gif --from warp --to 14 --fps 25
	$(MEDIA_RECORD) docs/logo.gif --from logo --to greets
	$(MEDIA_RECORD) docs/greets.gif --from greets --to 42
	@for f in $(MEDIA); do \
	  size=$$(stat -c %s $$f); echo "$$f: $$size bytes"; \
	  test $$size -lt 1000000 || { echo "tatitati: $$f is 1 MB or more" >&2; exit 1; }; \
	done
