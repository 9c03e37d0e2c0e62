# The fuzz targets: tests/fuzz/<name>_fuzz.cpp checks the invariants of the
# cores it names here over any input. The native tests link every target's
# checks and replay the committed seeds in tests/fuzz/corpus/<name>/; the
# fuzz tree (tests/fuzz/CMakeLists.txt, configured with clang by
# scripts/fuzz.sh) builds each one as a libFuzzer program.
set(TK_FUZZ_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
set(TK_FUZZ_TARGETS mask_runs engine_protocol server_rules cache_walk game_layout)
set(TK_FUZZ_CORES_mask_runs launcher/mask_runs.cpp)
# The channel's opening is fuzzed with the engine's own hashes, GLib's.
set(TK_FUZZ_CORES_engine_protocol engine-protocol/engine_protocol.cpp
    engine-protocol/channel_proof.cpp engine-protocol/channel_opening.cpp
    webkit-host/channel/glib_hashes.cpp)
set(TK_FUZZ_LIBS_engine_protocol PkgConfig::GLIB)
set(TK_FUZZ_CORES_server_rules browser/server_rules.cpp framework/mbcs_search.cpp)
set(TK_FUZZ_CORES_cache_walk browser/cache_walk.cpp)
set(TK_FUZZ_CORES_game_layout game/game_layout.cpp)

# Adds every target's checks to `test_target`, which replays the seeds.
function(tk_add_fuzz_checks test_target)
  foreach(name IN LISTS TK_FUZZ_TARGETS)
    target_sources(${test_target} PRIVATE ${TK_FUZZ_ROOT}/tests/fuzz/${name}_fuzz.cpp)
  endforeach()
  target_compile_definitions(${test_target} PRIVATE
    TK_FUZZ_CORPUS_DIR="${TK_FUZZ_ROOT}/tests/fuzz/corpus")
endfunction()

# One libFuzzer program per target, <name>_fuzz, with its cores compiled in
# under the same sanitizers; a sanitizer's finding stops the run.
function(tk_add_fuzzers)
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            -fno-omit-frame-pointer)
  foreach(name IN LISTS TK_FUZZ_TARGETS)
    set(cores)
    foreach(core IN LISTS TK_FUZZ_CORES_${name})
      list(APPEND cores ${TK_FUZZ_ROOT}/${core})
    endforeach()
    add_executable(${name}_fuzz ${TK_FUZZ_ROOT}/tests/fuzz/${name}_fuzz.cpp ${cores})
    target_include_directories(${name}_fuzz PRIVATE ${TK_FUZZ_ROOT})
    target_compile_definitions(${name}_fuzz PRIVATE TK_LIBFUZZER)
    target_compile_options(${name}_fuzz PRIVATE ${flags})
    target_link_options(${name}_fuzz PRIVATE ${flags})
    target_link_libraries(${name}_fuzz PRIVATE ${TK_FUZZ_LIBS_${name}})
  endforeach()
endfunction()
