# Flags shared by every target of the project.
# -ffp-contract=off: a fused multiply-add would change single-precision results,
# and images, features, scores and files must be bit-identical on every machine.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion
                    -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Wcast-align
                    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
# -Wnull-dereference is left out: at -O2 it reports false positives inside the
# standard library's stream headers, which would fail the release build.
if(RIDGEKIT_WERROR)
  add_compile_options(-Werror)
endif()
if(RIDGEKIT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(RIDGEKIT_FUZZ)
  # Every library object carries libFuzzer's coverage hooks; only the fuzzer
  # binaries link libFuzzer's main (fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(RIDGEKIT_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Sources of a folder: every .cpp directly in it. Folders are worked on in
# parallel, so a new file needs no edit of a shared list.
function(ridgekit_folder_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
