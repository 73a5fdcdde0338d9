# Shared build helpers. One folder = one library; small CMake files call these.

add_compile_options(-Wall -Wextra)

if(TALVIX_SANITIZE)
  string(REPLACE ";" "," _talvix_san "${TALVIX_SANITIZE}")
  add_compile_options(-fsanitize=${_talvix_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_talvix_san})
  if(TALVIX_SANITIZE MATCHES "address|undefined")
    # A report stops the program, so no test passes over one.
    add_compile_options(-fno-sanitize-recover=all)
    add_link_options(-fno-sanitize-recover=all)
  endif()
endif()

# talvix_add_subdirectories([dir ...]): add the named folders, or with no
# names every immediate subfolder, that holds a CMakeLists.txt.
function(talvix_add_subdirectories)
  set(dirs ${ARGN})
  if(NOT dirs)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    set(dirs ${children})
  endif()
  foreach(d IN LISTS dirs)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# talvix_copy_beside(target folder ...): the shared library in each folder
# too, for the libraries there that need it: the program folder and the
# library folder each hold every library their own files load, so that
# either runs as a copy of its own. A process loads one of the two (the
# loader knows a library by its name), so it still has one state.
# In the build tree the second one is a hard link, not a copy: CMake then
# sees one file, not two libraries of one name that it would have to order
# the build run paths around (a reconfigure of a built tree found a cycle and
# gave the renderer tests the program folder first, where the window
# stand-in has no Direct3D beside it). A copy of either folder copies the
# file itself. The linker replaces its output rather than writing into it,
# so the link is made anew after every link of the target.
function(talvix_copy_beside target)
  foreach(folder IN LISTS ARGN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${folder}/$<TARGET_FILE_NAME:${target}>
      COMMAND ${CMAKE_COMMAND} -E create_hardlink $<TARGET_FILE:${target}> ${folder}/$<TARGET_FILE_NAME:${target}>
      VERBATIM)
  endforeach()
endfunction()

# talvix_relocatable_run_paths(dir): every program, library and plug-in under
# the folder dir of the source tree that is built into the program folder or
# the library folder finds the libraries beside it through a run path
# relative to itself ($ORIGIN, "$ORIGIN/.." for one a folder down), never
# through a path into the build. Called once, after every folder was added.
function(talvix_relocatable_run_paths dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(out ${t} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    foreach(root IN ITEMS ${TALVIX_PROGRAM_DIR} ${TALVIX_LIB_DIR})
      string(FIND "${out}/" "${root}/" at)
      if(at EQUAL 0)
        file(RELATIVE_PATH up ${out} ${root})
        set(rpath "$ORIGIN")
        if(up)
          set(rpath "$ORIGIN/${up}")
        endif()
        set_target_properties(${t} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${rpath}")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    talvix_relocatable_run_paths(${sub})
  endforeach()
endfunction()

# talvix_add_test(name [QT|WIDGETS] [MESA] [TIMEOUT seconds] SOURCES ... LIBS ...)
#   PLAIN (default): GoogleTest's own main.
#   QT: a QCoreApplication lives for the whole test process.
#   WIDGETS: a QApplication on the offscreen platform.
#   MESA: the program draws through Mesa (sanitizer options of its own).
#   FAST_UNWIND: in the ASan build the program keeps the fast unwinder (one
#     that loads no library the leak suppressions name; see tests/).
#   TIMEOUT: ctest's limit for each of its tests (default 300 s); three times
#     that in a sanitizer build, where the same work takes several times as long.
function(talvix_add_test name)
  cmake_parse_arguments(T "QT;WIDGETS;MESA;FAST_UNWIND" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(TALVIX_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_WIDGETS)
    target_link_libraries(${name} PRIVATE talvix_test_main_widgets)
  elseif(T_QT)
    target_link_libraries(${name} PRIVATE talvix_test_main_qt)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  # The shared test doubles' headers (EventBound.h: how long a wait may take).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fakes)
  # Tests that read the sources (where a log line says it was written).
  target_compile_definitions(${name} PRIVATE TALVIX_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
  if((T_MESA OR T_FAST_UNWIND) AND TARGET talvix_sanitizer_options_fast_unwind)
    target_link_libraries(${name} PRIVATE talvix_sanitizer_options_fast_unwind)
  elseif(TARGET talvix_sanitizer_options)
    target_link_libraries(${name} PRIVATE talvix_sanitizer_options)
  endif()
  # The test list is read when ctest starts, not at build time: a build must
  # not run what it has just built (a sanitizer build would fail on it).
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${T_TIMEOUT})
endfunction()

# talvix_use_device_plugin_host(target): a test that loads the device
# plug-in the program ships through the real plug-in host, over a program
# folder of its own: the entity and hub fixtures (libraries compiled once,
# never a test's own sources), the shipped plug-in list, the module's file
# and the simulated network's schema and default table.
function(talvix_use_device_plugin_host target)
  target_link_libraries(${target} PRIVATE talvix_hub_fixture talvix_plugin devlink devicesim callrecorder
    tablestore zezoz)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/deviceplugin)
  target_compile_definitions(${target} PRIVATE
    TALVIX_PLUGIN_LIST="${CMAKE_SOURCE_DIR}/resources/Plugin.xml"
    DEVICE_PLUGIN_FILE="$<TARGET_FILE:DevicePlugin>"
    DEVICEPLUGIN_SCHEMA="${DEVICEPLUGIN_SCHEMA}"
    DEVICESIM_SHIPPED_TABLE="${DEVICESIM_DEFAULT_TABLE}")
  add_dependencies(${target} DevicePlugin)
endfunction()

# talvix_add_bench(name SOURCES ... LIBS ...)
function(talvix_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

# talvix_add_fuzzer(name SOURCES ... LIBS ...): built with FUZZ=ON only;
# every fuzzer joins the 'fuzzers' target that CI builds and runs.
function(talvix_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(fuzzers ${name})
endfunction()
