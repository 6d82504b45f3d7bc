# The pictures, sounds and font built into the program, made at build time
# with the build machine's own compiler: the asset generator (tools/assetgen)
# paints and synthesises every file into a folder, and the embedder
# (tools/embed) writes them, with the font, into one source,
# EmbeddedAssets.cpp. The top CMakeLists.txt uses it for its own build, and
# cmake/web/tools for the cross builds (the web page, Windows), so that every
# build embeds the same bytes.
#
# hb_embedded_assets([WARNINGS <options>])
#   Needs the hb_assetfiles library (reading and writing pictures and
#   sounds). Adds the targets assetgen, assetgen_lib and hb_embed (compiled
#   with WARNINGS besides their own) and the command that makes the source,
#   and sets HB_GENERATED_ASSETS (the folder of the files) and
#   HB_EMBEDDED_CPP (the source) in the caller's scope.

set(HB_EMBED_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH HB_EMBED_SOURCE_ROOT)

function(hb_embedded_assets)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "WARNINGS")
  set(root ${HB_EMBED_SOURCE_ROOT})

  add_subdirectory(${root}/tools/assetgen ${CMAKE_BINARY_DIR}/tools/assetgen)

  add_executable(hb_embed ${root}/tools/embed/embed.cpp)
  target_link_libraries(hb_embed PRIVATE hb_assetfiles)
  target_compile_options(hb_embed PRIVATE ${arg_WARNINGS})

  set(font "/usr/share/fonts/opentype/courier-prime/Courier Prime.otf")
  if(NOT EXISTS "${font}")
    message(FATAL_ERROR "Courier Prime is missing: install the Debian package fonts-courier-prime (./scripts/setup.sh does)")
  endif()

  set(assets ${CMAKE_BINARY_DIR}/generated/assets)
  set(source ${CMAKE_BINARY_DIR}/generated/EmbeddedAssets.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${assets}
    COMMAND $<TARGET_FILE:assetgen> ${assets}
    COMMAND $<TARGET_FILE:hb_embed> ${source} ${assets} "font/CourierPrime.otf=${font}"
    DEPENDS assetgen hb_embed
    COMMENT "Painting the pictures, making the sounds and embedding them"
    VERBATIM)
  set(HB_GENERATED_ASSETS ${assets} PARENT_SCOPE)
  set(HB_EMBEDDED_CPP ${source} PARENT_SCOPE)
endfunction()
