# What `cmake --install` puts into a prefix, and how hosts find it there:
# libridgekit.so (SONAME libridgekit.so.MAJOR) exporting the public C functions
# only, optionally libridgekit.a, the public headers, the `ridgekit` command and
# its man page, the model files, the udev rules, a CMake package
# (find_package(ridgekit CONFIG) -> ridgekit::ridgekit) and ridgekit.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(RIDGEKIT_BUILD_STATIC_LIBRARY "Also build and install libridgekit.a (ridgekit::ridgekit_static)" OFF)

# Hidden visibility for every object the shared library is made of: only the
# names marked RIDGEKIT_API are meant for hosts, and the export list below
# decides which of those leave the library.
foreach(folder IN LISTS RIDGEKIT_LIBRARY_FOLDERS)
  set_target_properties(ridgekit_${folder} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endforeach()
set_target_properties(ridgekit_shared PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON EXPORT_NAME ridgekit)

# One export list for both systems: the Windows module definition file. On
# ELF it becomes a linker version script; names the Windows DLL alone carries
# (its test hook for simulated readers) are left out.
set(RIDGEKIT_WINDOWS_ONLY_EXPORTS AttachSimulatedReaders)
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/ridgekit.def def_lines)
set(RIDGEKIT_EXPORTS "")
set(in_exports FALSE)
foreach(line IN LISTS def_lines)
  string(REGEX REPLACE ";.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  elseif(line STREQUAL "EXPORTS")
    set(in_exports TRUE)
  elseif(in_exports AND NOT line IN_LIST RIDGEKIT_WINDOWS_ONLY_EXPORTS)
    list(APPEND RIDGEKIT_EXPORTS ${line})
  endif()
endforeach()
list(SORT RIDGEKIT_EXPORTS)
if(NOT WIN32)
  list(JOIN RIDGEKIT_EXPORTS ";\n    " export_lines)
  set(RIDGEKIT_VERSION_SCRIPT ${CMAKE_BINARY_DIR}/ridgekit.map)
  file(CONFIGURE OUTPUT ${RIDGEKIT_VERSION_SCRIPT} CONTENT
    "/* Generated from cmake/ridgekit.def: the functions libridgekit.so exports. */\n{\n  global:\n    ${export_lines};\n  local:\n    *;\n};\n")
  target_link_options(ridgekit_shared PRIVATE -Wl,--version-script=${RIDGEKIT_VERSION_SCRIPT} -Wl,--no-undefined)
  set_property(TARGET ridgekit_shared APPEND PROPERTY LINK_DEPENDS ${RIDGEKIT_VERSION_SCRIPT} ${CMAKE_SOURCE_DIR}/cmake/ridgekit.def)
  # The checked-in list of exported names (cmake/ridgekit.exports) must match
  # both the export list and what the built library really exports, so any
  # change of the interface is a deliberate edit of that file.
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/ridgekit.exports checked_in REGEX "^[^#]")
  list(SORT checked_in)
  if(NOT checked_in STREQUAL RIDGEKIT_EXPORTS)
    message(FATAL_ERROR "cmake/ridgekit.def and cmake/ridgekit.exports list different functions; "
                        "change both together when the public interface changes")
  endif()
endif()

target_include_directories(ridgekit_shared INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

set(install_targets ridgekit_shared)
if(RIDGEKIT_BUILD_STATIC_LIBRARY)
  add_library(ridgekit_static STATIC cmake/shared_entry.c ${ridgekit_library_objects})
  set_target_properties(ridgekit_static PROPERTIES OUTPUT_NAME ridgekit EXPORT_NAME ridgekit_static)
  target_include_directories(ridgekit_static INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                                       $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # The outside libraries the archive's objects call, by plain name so the
  # installed package needs no find modules; a C host links the C++ runtime too.
  get_filename_component(svm_name ${SVM_LIBRARY} NAME_WE)
  string(REGEX REPLACE "^lib" "" svm_name ${svm_name})
  set(RIDGEKIT_STATIC_LIBS png z ${svm_name})
  if(RIDGEKIT_HAVE_LIBUSB)
    list(APPEND RIDGEKIT_STATIC_LIBS usb-1.0)
  endif()
  list(APPEND RIDGEKIT_STATIC_LIBS pthread dl stdc++ m)
  target_link_libraries(ridgekit_static INTERFACE ${RIDGEKIT_STATIC_LIBS})
  add_dependencies(ridgekit_static ridgekit_core)
  list(APPEND install_targets ridgekit_static)
endif()

install(TARGETS ${install_targets} EXPORT ridgekitTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ridgekit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development FILES_MATCHING PATTERN "*.h")
install(TARGETS ridgekit_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ridgekit)
install(EXPORT ridgekitTargets NAMESPACE ridgekit:: DESTINATION ${config_dir} COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ridgekitConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ridgekitConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ridgekitConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ridgekitConfig.cmake ${CMAKE_BINARY_DIR}/ridgekitConfigVersion.cmake
  DESTINATION ${config_dir} COMPONENT development)

# pkg-config: paths relative to the .pc file's own place, so a moved prefix still works.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
set(RIDGEKIT_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
set(RIDGEKIT_PC_LIBS_PRIVATE "")
if(RIDGEKIT_BUILD_STATIC_LIBRARY)
  list(TRANSFORM RIDGEKIT_STATIC_LIBS PREPEND "-l" OUTPUT_VARIABLE pc_private)
  list(JOIN pc_private " " RIDGEKIT_PC_LIBS_PRIVATE)
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/ridgekit.pc.in ${CMAKE_BINARY_DIR}/ridgekit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/ridgekit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The udev rules that let the seat's user open the readers' USB nodes. The
# default is relative to the prefix, so an install into a staging prefix stays
# inside it; a /usr/local install sets /etc/udev/rules.d, where udev looks.
if(RIDGEKIT_HAVE_LIBUSB)
  set(RIDGEKIT_UDEV_RULES_DIR "lib/udev/rules.d" CACHE PATH
      "Where the udev rules file for the readers is installed, relative to the prefix or absolute (udev reads /usr/lib/udev/rules.d and /etc/udev/rules.d)")
  install(FILES ${CMAKE_SOURCE_DIR}/platform/udev/70-ridgekit.rules DESTINATION ${RIDGEKIT_UDEV_RULES_DIR}
          COMPONENT runtime)
endif()

# The man page, written at build time from the command's --help texts.
if(NOT CMAKE_CROSSCOMPILING)
  set(man_page ${CMAKE_BINARY_DIR}/man/ridgekit.1)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -DCOMMAND=$<TARGET_FILE:ridgekit_cli> -DVERSION=${PROJECT_VERSION} -DOUT=${man_page}
            -P ${CMAKE_SOURCE_DIR}/cmake/make_man_page.cmake
    DEPENDS ridgekit_cli ${CMAKE_SOURCE_DIR}/cmake/make_man_page.cmake
    COMMENT "Writing the ridgekit man page from the --help texts" VERBATIM)
  add_custom_target(ridgekit_man ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endif()

if(RIDGEKIT_BUILD_TESTS AND NOT WIN32)
  add_test(NAME AbiExports COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:ridgekit_shared>
           -DEXPECTED=${CMAKE_SOURCE_DIR}/cmake/ridgekit.exports -P ${CMAKE_SOURCE_DIR}/cmake/check_exports.cmake)
  # Each public header on its own, as C11 and as C++, seeing nothing but
  # include/: a host needs no other file of the project. Built with the
  # project's warnings, which are fatal in the presets.
  file(GLOB public_headers RELATIVE ${CMAKE_SOURCE_DIR}/include CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/include/ridgekit/*.h)
  set(header_sources "")
  foreach(header IN LISTS public_headers)
    get_filename_component(stem ${header} NAME_WE)
    foreach(ext c cpp)
      set(file ${CMAKE_BINARY_DIR}/header-check/${stem}.${ext})
      file(CONFIGURE OUTPUT ${file} CONTENT "#include \"${header}\"\nint ridgekit_header_check_${stem}_${ext}(void);\nint ridgekit_header_check_${stem}_${ext}(void) { return 0; }\n")
      list(APPEND header_sources ${file})
    endforeach()
  endforeach()
  add_library(ridgekit_header_check OBJECT ${header_sources})
  set_target_properties(ridgekit_header_check PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF C_STANDARD_REQUIRED ON)
  target_include_directories(ridgekit_header_check PRIVATE ${CMAKE_SOURCE_DIR}/include)
endif()
