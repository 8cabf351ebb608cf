# Folder targets and the include roots that keep the layers apart.
#
# Every folder of the library is a static library of its own that links only
# the folders below it. Its public include directory is not the source tree
# but a folder of the build tree, its include root, holding one symbolic link
# named for the folder. A target therefore sees exactly the folders it links:
# `#include "scoring/x.h"` from base/ finds no scoring/ on base's include path
# and fails to compile, so an upward or sideways include is refused by the
# build itself. (Symbolic links rather than copies: an edited header is seen
# at once, and the compiler's dependency tracking follows the link.)
#
# tests/layers/check_layers.cmake proves it (ctest -R Layering).

# Adds an include root to `target` (scope PUBLIC, PRIVATE or INTERFACE) holding
# a link to each of the given paths, relative to the source tree (folders or
# single files). Options:
#   EXCLUDE name...  for a folder path: link its entries one by one, leaving
#                    out these subfolders (they belong to other targets).
function(ridgekit_include_root target scope)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  foreach(path IN LISTS arg_UNPARSED_ARGUMENTS)
    set(source ${CMAKE_SOURCE_DIR}/${path})
    set(link ${root}/${path})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "ridgekit_include_root: ${path} is not in the source tree")
    endif()
    if(arg_EXCLUDE AND IS_DIRECTORY ${source})
      # A real folder of links, one per entry; re-globbed when headers come or go.
      if(IS_SYMLINK ${link})
        file(REMOVE ${link})
      endif()
      file(MAKE_DIRECTORY ${link})
      file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${source} ${source}/*)
      file(GLOB stale LIST_DIRECTORIES true RELATIVE ${link} ${link}/*)
      foreach(entry IN LISTS stale)
        if(NOT entry IN_LIST entries OR entry IN_LIST arg_EXCLUDE)
          file(REMOVE ${link}/${entry})
        endif()
      endforeach()
      foreach(entry IN LISTS entries)
        if(NOT entry IN_LIST arg_EXCLUDE)
          file(CREATE_LINK ${source}/${entry} ${link}/${entry} SYMBOLIC)
        endif()
      endforeach()
    else()
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      if(IS_DIRECTORY ${link} AND NOT IS_SYMLINK ${link})
        file(REMOVE_RECURSE ${link})
      endif()
      file(CREATE_LINK ${source} ${link} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# A folder's static library: every .cpp directly in the folder, and an include
# root that shows the folder under its own name to the target and to every
# target that links it. Further arguments go to ridgekit_include_root.
function(ridgekit_folder_library target folder)
  ridgekit_folder_sources(sources ${CMAKE_SOURCE_DIR}/${folder})
  add_library(${target} STATIC ${sources})
  ridgekit_include_root(${target} PUBLIC ${folder} ${ARGN})
endfunction()
