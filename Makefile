# tatitati: `make run` plays the intro, `make test` runs every test. Both install what they need.
.PHONY: all setup setup-run setup-test setup-web release debug asan tsan program run test bench \
        format format-check tidy clean assets install deb

all: release

# The packages each job needs (scripts/install-deps says which); `setup` installs them all.
setup:
	@scripts/install-deps
setup-run setup-test setup-web: setup-%:
	@scripts/install-deps $*
# A job's packages as last checked: newer than dpkg's database and the script, so that a run on
# a machine already set up asks nothing.
build/deps/%: scripts/install-deps $(wildcard /var/lib/dpkg/status)
	@scripts/install-deps $*
	@mkdir -p build/deps && touch $@

# A tree configured by `make run` alone has no tests (their libraries are not installed yet);
# the test job turns them on.
tests-on = ! grep -q '^TATITATI_TESTS:BOOL=OFF' build/$(1)/CMakeCache.txt || \
           cmake --preset $(1) -DTATITATI_TESTS=ON >/dev/null
build/%/build.ninja: CMakeLists.txt CMakePresets.json | build/deps/run
	@cmake --preset $* -DTATITATI_TESTS=OFF >/dev/null

release debug asan tsan: %: setup-test build/%/build.ninja
	@$(call tests-on,$@)
	@cmake --build --preset $@

# Only the program and its modules, by Ninja itself: the tree is configured, and Ninja reruns
# CMake when a CMakeLists.txt changes (cmake --build would only add its own start).
program: build/deps/run build/release/build.ninja
	@cd build/release && ninja tatitati tatitati_encoder tatitati_window_module

# In a window where there is a display; elsewhere headless, saying so.
run: program
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  build/release/tatitati $(ARGS); \
	else \
	  echo "make run: no display here, so the intro plays headless (unseen);" \
	       "build/release/tatitati --record tatitati.mp4 makes a video of it"; \
	  build/release/tatitati --headless $(ARGS); \
	fi

# The habits first (formatting takes a second), then clang-tidy once the release tree is built;
# last the threaded parts' tests (the recorder's encoder pool, the window's mapping thread)
# under ThreadSanitizer, in a tree that builds only what they run.
test: setup-test build/release/build.ninja build/asan/build.ninja build/tsan/build.ninja
	@$(MAKE) --no-print-directory format-check
	@$(call tests-on,release)
	@$(call tests-on,asan)
	@$(call tests-on,tsan)
	cmake --build --preset release
	cmake --workflow --preset core
	cmake/tidy-check build/release
	cmake --build --preset asan
	cmake --build --preset tsan
	ctest --preset release
	ctest --preset asan
	ctest --preset tsan

# The benchmarks, each beside its peer or limit; then the recorder against ffmpeg fed the same
# frames raw (the warp's span), for every kind of video, on 2, 4 and all the processors.
bench: release
	build/release/bench/tatitati_bench
	bench/record-vs-ffmpeg -c "2 4 $$(nproc)" build/release/tatitati 3 -- --from warp --to 14

# Rebuild the committed pictures under assets/pictures/ from their sources and designs.
assets:
	tools/make-assets

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
	black -q $$(git ls-files '*.py')
	tools/lint/check-js --fix

# Silent when every source is formatted as .clang-format, black (pyproject.toml) and Prettier
# (prettier.config.js) say and neither flake8 (.flake8) nor ESLint (eslint.config.js) finds
# anything; otherwise names each difference. Prettier and ESLint come from npm, into build/lint.
format-check:
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
	@git ls-files -z '*.py' | xargs -0 black -q --check --diff
	@git ls-files -z '*.py' | xargs -0 flake8
	@tools/lint/check-js

# clang-tidy's checks (.clang-tidy) over the project's own sources, in the built release tree.
tidy: release
	@cmake/tidy-check build/release

clean:
	rm -rf build

# The browser version: `make web` builds the static site build/web/site (index.html, tatitati.js,
# tatitati.wasm, and poster.png for link previews; the build prints its gzip size; and the
# inspector's inspector.js and inspector.wasm, loaded when wanted) and the
# one-file page build/web/tatitati.html; `make serve` serves the site on 127.0.0.1:$(PORT).
# Of the release tree (configured as `make run` configures it) the web build needs only the
# asset packer, which packs its pictures, and the poster's tool: only those two are built, with
# only the web job's packages.
.PHONY: web serve
PORT ?= 8000
WEB_TOOLS = tatitati_asset_packer tatitati_poster

build/web/build.ninja: CMakeLists.txt CMakePresets.json | build/deps/web
	@cmake --preset web >/dev/null

web: build/deps/web build/release/build.ninja
	@cmake --build --preset release --target $(WEB_TOOLS)
	@$(MAKE) --no-print-directory build/web/build.ninja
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

# Installing: the program, its encoder module, manual page, desktop entry, icon and documents
# under $(DESTDIR)$(PREFIX) (`make uninstall` removes what the last install put there).
.PHONY: uninstall
PREFIX ?= /usr/local

install: program
	@cmake --build --preset release --target tatitati_man
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)" --strip

uninstall:
	@test -f build/release/install_manifest.txt || { echo "make uninstall: nothing installed from here" >&2; exit 1; }
	xargs -d '\n' rm -f < build/release/install_manifest.txt

# The Debian package build/tatitati_VERSION_ARCH.deb, built in a tree of its own with no path
# of this machine in it and dated by the commit, so that one commit always gives the same bytes.
DEB_BUILD = build/deb
deb: setup-run
	@rm -rf $(DEB_BUILD)
	@SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct) cmake -S . -B $(DEB_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DTATITATI_WERROR=ON -DTATITATI_TESTS=OFF \
	  -DTATITATI_PACKAGE=ON >/dev/null
	@SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct) cmake --build $(DEB_BUILD) \
	  --target tatitati tatitati_encoder tatitati_window_module tatitati_man
	@cd $(DEB_BUILD) && SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct) cpack -G DEB >/dev/null
	@cp $(DEB_BUILD)/package/*.deb build/
	@ls build/*.deb
