# The two commands of the project: `make run` and `make test`.
.PHONY: all build run test fuzz bench soak dist screenshot screenshots format clean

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

# Half an hour of faults while a player plays (SOAK_MINUTES for shorter);
# fails when the goal is not met.
soak:
	@scripts/soak.sh

# What an operator ships, into build/dist/, built in build/release with the
# operator's hosts: make dist TK_PORTAL_HOST=portal.example.net ...
export TK_PORTAL_HOST TK_HOME_HOST TK_PAY_HOST TK_FORUM_HOST TK_SERVICE_HOST TK_PUBLISHER TK_MAINTAINER
dist:
	@scripts/dist.sh

screenshot:
	@scripts/screenshot.sh

screenshots:
	@scripts/screenshots.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build compile_commands.json
