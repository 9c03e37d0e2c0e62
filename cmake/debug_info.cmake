# Wine reads every section of an image into memory as the program starts,
# the debugging information as well, which in this build is several times
# the size of the code. Each executable keeps it in a file beside itself
# (NAME.exe.debug, which the debuggers find by the link left in the image)
# and starts with its code, data and resources alone, as the shipped one
# does. Include this after every executable is defined.
if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  get_property(tk_targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS tk_targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${TK_MINGW_PREFIX}-objcopy --only-keep-debug $<TARGET_FILE:${target}>
              $<TARGET_FILE:${target}>.debug
      COMMAND ${TK_MINGW_PREFIX}-objcopy --strip-debug
              --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
      VERBATIM)
  endforeach()
endif()
