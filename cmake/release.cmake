# The build an operator ships (make dist): small code. Every function and
# every datum gets a section of its own so that the linker drops whatever
# nothing reaches, and the executable carries no symbols.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections -s)
endif()

# The page engine beside the program is built apart; the shipped one
# without debugging information.
set(TK_ENGINE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type of the page engine (webkit-host)")
