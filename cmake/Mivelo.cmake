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
# functions) must therefore differ between the files of one library.
function(mivelo_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # GCC warns about coroutine frames of a batch's later files.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
