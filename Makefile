# Thin layer over CMake and its presets (CMakePresets.json); see README.md.
JOBS := $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)

.PHONY: run build test package fuzz web serve clean

# The game alone. A first configure of build/ leaves the tests out, so that nothing of theirs
# is needed; once tools/run-tests has turned them on there, they stay on but are not built here.
build:
	cmake --preset normal $(if $(wildcard build/CMakeCache.txt),,-DBUILD_TESTING=OFF) -DRTK_WERROR=$(WERROR) >/dev/null
	cmake --build --preset normal -j $(JOBS) --target rattletumblekin

run: build
	./build/rattletumblekin

test:
	tools/run-tests

# The .deb and the .tar.gz, from the release build, into build/.
package:
	cmake --preset release -DRTK_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS)
	cpack --config build-release/CPackConfig.cmake -B build

fuzz:
	tools/fuzz-campaign $(SECONDS)

# The browser edition: the site in build-web/site, served on 127.0.0.1 by make serve.
web:
	tools/setup web
	emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DRTK_WERROR=$(WERROR)
	cmake --build build-web -j $(JOBS)

serve: web
	node web/serve.mjs build-web/site $(PORT)

clean:
	rm -rf build build-asan build-fuzz build-release build-web
