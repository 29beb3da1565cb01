# Thin layer over CMake; see README.md.
JOBS := $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)

.PHONY: run build test fuzz clean

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRTK_WERROR=$(WERROR)
	cmake --build build -j $(JOBS)

run: build
	./build/rattletumblekin

test:
	tools/run-tests

fuzz:
	tools/fuzz-campaign $(SECONDS)

clean:
	rm -rf build build-asan build-fuzz
