# The two commands of the project: `make run` and `make test`.
.PHONY: all build run test fuzz bench screenshot screenshots format clean

all: build

build:
	@scripts/deps.sh
	@scripts/build.sh

run:
	@scripts/run.sh

test:
	@scripts/test.sh

# Every fuzz target for FUZZ_SECONDS (default 60) seconds each.
fuzz:
	@scripts/fuzz.sh

bench:
	@scripts/bench.sh

screenshot:
	@scripts/screenshot.sh

screenshots:
	@scripts/screenshots.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build compile_commands.json
