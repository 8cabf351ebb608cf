# Proves that the build refuses an include against the layering, by compiling.
#
# For every folder target it compiles, with that target's own include
# directories (as the build compiles the folder's files), one file per folder
# of the library that includes a header of that folder. Including a folder the
# target may use must compile; including any other folder (one above, or one
# beside it that it does not link) must fail because the header is not found.
# It then checks the few rules an include path cannot express: no include that
# climbs out of its folder with "..", OS headers only in platform/, Qt only in
# ui/qt/ (checked on the command, benchmarks, Python module and examples too).
#
# Run by ctest (ctest --preset dev -R Layers); by hand:
#   cmake -DSOURCE_DIR=. -DLAYERS=build/dev/tests/layers/include_dirs.cmake \
#         -DCOMPILER=c++ -DWORK_DIR=/tmp/layers -P tests/layers/check_layers.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR LAYERS COMPILER WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layers: -D${var}=... is required")
  endif()
endforeach()

# Which folders each folder may include, itself aside: the layering of the
# library. The scoring face (imagefile, model, scoring) and the reader face
# (transport, detect, ui, reader) meet only in base/ and platform/; sim/ is
# for tests, tools and benchmarks, so no library folder may include it.
set(may_base "")
set(may_platform base)
set(may_imagefile base)
set(may_model imagefile base)
set(may_scoring model imagefile base)
set(may_transport platform base)
set(may_detect transport platform base)
set(may_ui platform base)
set(may_reader transport detect ui platform base)
set(may_ui/qt ui platform base)
set(may_sim platform imagefile base)

# Sets layer_targets ("folder=target" entries), dirs_<target> (include
# directories of each target, as the build uses them) and implicit_dirs (the
# compiler's own, which the build leaves off its command lines).
include(${LAYERS})

set(failures "")
set(refused 0)
set(allowed 0)
file(MAKE_DIRECTORY ${WORK_DIR})

# One header of each folder to include: the first in name order.
foreach(entry IN LISTS layer_targets)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 folder)
  file(GLOB headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h)
  list(SORT headers)
  list(GET headers 0 header)
  set("sample_${folder}" ${header})
endforeach()

foreach(entry IN LISTS layer_targets)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 folder)
  list(GET pair 1 target)
  set(flags -std=c++20 -fsyntax-only -fPIC)
  foreach(dir IN LISTS dirs_${target})
    if(dir IN_LIST implicit_dirs)
      continue()
    endif()
    list(APPEND flags -I${dir})
  endforeach()
  foreach(other_entry IN LISTS layer_targets)
    string(REPLACE "=" ";" other_pair "${other_entry}")
    list(GET other_pair 0 other)
    set(header ${sample_${other}})
    string(MAKE_C_IDENTIFIER "${folder}_includes_${other}" probe_name)
    set(probe ${WORK_DIR}/${probe_name}.cpp)
    file(WRITE ${probe} "// As if in ${folder}/: an include of ${other}/.\n#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} ${flags} ${probe} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REPLACE ";" "," out "${out}")  # keeps the failure list a list
    if(other STREQUAL folder OR other IN_LIST may_${folder})
      math(EXPR allowed "${allowed} + 1")
      if(NOT result EQUAL 0)
        list(APPEND failures "${folder}/ may include ${header}, but it does not compile there:\n${out}")
      endif()
    else()
      math(EXPR refused "${refused} + 1")
      if(result EQUAL 0)
        list(APPEND failures "${folder}/ must not include ${other}/, but ${header} compiles there")
      elseif(NOT out MATCHES "${header}: No such file|'${header}' file not found")
        list(APPEND failures "${folder}/ including ${header} fails, but not for want of the header:\n${out}")
      endif()
    endif()
  endforeach()
endforeach()

# The rules that include paths cannot carry, checked on the sources: in the
# library's folders no include climbs out of its folder and OS headers stay in
# platform/; everywhere but ui/qt/ (and its tests) there is no Qt header: the
# command, the benchmarks, the Python module and the examples reach the
# toolkit through ui/qt's plain C++ functions.
set(library_folders base platform imagefile model scoring transport detect ui reader sim)
set(os_headers "pthread\\.h|unistd\\.h|dlfcn\\.h|libusb[^>]*|[Ww]indows\\.h|winsock2?\\.h|sys/[^>]+|fcntl\\.h|dirent\\.h|poll\\.h|termios\\.h")
foreach(folder IN LISTS library_folders ITEMS tools bench python examples fuzz)
  set(library_folder FALSE)
  if(folder IN_LIST library_folders)
    set(library_folder TRUE)
  endif()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
       ${SOURCE_DIR}/${folder}/*.c)
  foreach(file IN LISTS files)
    if(file MATCHES "^ui/qt/")
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(library_folder AND line MATCHES "#[ \t]*include[ \t]*[\"<]\\.\\.")
        list(APPEND failures "${file}: an include that climbs out of its folder: ${line}")
      endif()
      if(library_folder AND NOT folder STREQUAL "platform" AND line MATCHES "#[ \t]*include[ \t]*<(${os_headers})>")
        list(APPEND failures "${file}: an OS header outside platform/: ${line}")
      endif()
      if(line MATCHES "#[ \t]*include[ \t]*<Q[A-Za-z]*>|#[ \t]*include[ \t]*<Qt")
        list(APPEND failures "${file}: a Qt header outside ui/qt/: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH failures failed)
if(failed GREATER 0)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "check_layers: ${failed} rule(s) broken:\n${text}")
endif()
message(STATUS "check_layers: ${refused} includes against the layering refused, ${allowed} allowed ones compile")
