# Thin layer over CMake; see README.md.
JOBS := $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)

.PHONY: run build test fuzz web serve clean

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRTK_WERROR=$(WERROR)
	cmake --build build -j $(JOBS)

run: build
	./build/rattletumblekin

test:
	tools/run-tests

fuzz:
	tools/fuzz-campaign $(SECONDS)

# The browser edition: the site in build-web/site, served on 127.0.0.1 by make serve.
web:
	tools/setup-web
	emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DRTK_WERROR=$(WERROR)
	cmake --build build-web -j $(JOBS)

serve: web
	node web/serve.mjs build-web/site $(PORT)

clean:
	rm -rf build build-asan build-fuzz build-web
