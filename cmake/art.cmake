# The art the resources are built from: generated, never committed. One
# generator, the same bytes each time, into the build tree's art/ folder.
set(TK_ART_DIR ${CMAKE_BINARY_DIR}/art)
file(GLOB TK_ART_GENERATOR CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen-art/*.py)
add_custom_command(
  OUTPUT ${TK_ART_DIR}/stamp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen-art/gen_art.py ${TK_ART_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${TK_ART_DIR}/stamp
  DEPENDS ${TK_ART_GENERATOR}
  COMMENT "Generating the skin, icons and cursor")
add_custom_target(tk_art DEPENDS ${TK_ART_DIR}/stamp)
