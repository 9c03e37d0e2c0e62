# The two commands of the project: `make run` and `make test`.
.PHONY: all build run test bench screenshot screenshots format clean

all: build

build:
	@scripts/deps.sh
	@scripts/build.sh

run:
	@scripts/run.sh

test:
	@scripts/test.sh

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
