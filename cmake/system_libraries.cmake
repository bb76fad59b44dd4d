# The system's libraries that the program links, each as a target fenwo::NAME. It links the
# shared library, or the static archives in a target whose FENWO_STATIC property is set.
#
# The batch tool is linked statically, as a position-independent executable, where the
# archives are installed and the compiler can: it then starts in about half the time, which
# a thumbnailer or a script that runs it once for each file feels. The editor, the tests and
# the sanitized builds link the shared libraries.

include(CheckCXXSourceCompiles)
find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpmux)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

set(FENWO_ARCHIVES_FOUND ON)

# fenwo_system_library(NAME SHARED_TARGET ARCHIVE...): the archives by name, each before
# those it needs.
function(fenwo_system_library name shared)
  set(is_static "$<BOOL:$<TARGET_PROPERTY:FENWO_STATIC>>")
  add_library(fenwo_${name} INTERFACE)
  add_library(fenwo::${name} ALIAS fenwo_${name})
  target_link_libraries(fenwo_${name} INTERFACE "$<$<NOT:${is_static}>:${shared}>")
  foreach(archive IN LISTS ARGN)
    find_library(FENWO_ARCHIVE_${archive} NAMES lib${archive}.a)
    if(FENWO_ARCHIVE_${archive})
      target_link_libraries(fenwo_${name} INTERFACE
        "$<${is_static}:${FENWO_ARCHIVE_${archive}}>")
    else()
      set(FENWO_ARCHIVES_FOUND OFF PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

fenwo_system_library(png PNG::PNG png16 z)
fenwo_system_library(webp PkgConfig::WEBP webpmux webp)
fenwo_system_library(deflate PkgConfig::LIBDEFLATE deflate)

# Whether the batch tool can be linked statically here.
set(FENWO_STATIC_CLI_POSSIBLE OFF)
if(FENWO_STATIC_CLI AND FENWO_ARCHIVES_FOUND AND NOT FENWO_SANITIZE AND NOT FENWO_BUILD_FUZZ)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("int main() { return 0; }" FENWO_STATIC_PIE_LINKS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  set(FENWO_STATIC_CLI_POSSIBLE ${FENWO_STATIC_PIE_LINKS})
endif()
