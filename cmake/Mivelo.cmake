# Collects the C++ sources of the given folders (relative to the current source dir).
function(mivelo_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# With Ninja, AUTOMOC reruns only when a file it already knows changes, so a
# header added to a globbed target (found again by CONFIGURE_DEPENDS) would
# never be moc'ed. When the target's list of sources changes, its autogen
# stamp is removed so that the next build runs AUTOMOC again.
function(mivelo_autogen_follows_sources target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  string(SHA1 digest "${sources}")
  set(record "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_sources.sha1")
  set(previous "")
  if(EXISTS "${record}")
    file(READ "${record}" previous)
  endif()
  if(NOT previous STREQUAL digest)
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    file(WRITE "${record}" "${digest}")
  endif()
endfunction()

# Compiles a library's sources in batches, one translation unit per batch:
# the Qt and QCoro headers are read and their templates made once a batch
# instead of once a file. File-local names (anonymous namespaces, static
# functions) must therefore differ between all the files of one library,
# whatever their folder: the test "file_local_names" checks that
# (scripts/check-file-local-names.sh, on the lists mivelo_write_unity_sources
# writes).
#   mivelo_unity_build(target [COROUTINE_FRAMES])
# COROUTINE_FRAMES: the library has coroutines whose frames hold types of an
# anonymous namespace. GCC takes every file of a batch but its first for a
# header and warns about such frames there (-Wsubobject-linkage); only those
# libraries are spared the warning (a GCC warning: other compilers do not
# know the option).
function(mivelo_unity_build target)
  cmake_parse_arguments(PARSE_ARGV 1 unity "COROUTINE_FRAMES" "" "")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(unity_COROUTINE_FRAMES)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  set_property(GLOBAL APPEND PROPERTY MIVELO_UNITY_TARGETS ${target})
endfunction()

# Writes the C++ sources of each library built in batches to
# <build>/unity-sources/<target>.txt, one absolute path a line, for the check
# of their file-local names. Called once every target is defined.
function(mivelo_write_unity_sources)
  get_property(targets GLOBAL PROPERTY MIVELO_UNITY_TARGETS)
  set(folder "${CMAKE_BINARY_DIR}/unity-sources")
  file(REMOVE_RECURSE "${folder}")
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(paths "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
      get_source_file_property(excluded "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      # Generated sources (resources, translations) are not ours.
      string(FIND "${path}" "${CMAKE_BINARY_DIR}/" generated)
      if(excluded OR generated EQUAL 0)
        continue()
      endif()
      list(APPEND paths "${path}")
    endforeach()
    list(JOIN paths "\n" content)
    file(WRITE "${folder}/${target}.txt" "${content}\n")
  endforeach()
endfunction()
