# quorb_add_subfolders(): adds every sub-folder of the current folder that has
# a CMakeLists.txt, so each subsystem keeps its tests, benchmarks and fuzz
# targets in a folder of its own.
function(quorb_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${entries})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# quorb_find_package(NAME PKG): makes the target NAME::NAME when the library
# can be found, by its CMake package NAME or through the pkg-config module PKG.
macro(quorb_find_package name pkg)
  if(NOT TARGET ${name}::${name})
    find_package(${name} CONFIG QUIET)
  endif()
  if(NOT TARGET ${name}::${name})
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
      pkg_check_modules(${name} IMPORTED_TARGET GLOBAL ${pkg})
    endif()
    if(TARGET PkgConfig::${name})
      add_library(${name}::${name} ALIAS PkgConfig::${name})
    endif()
  endif()
endmacro()

# quorb_find_sdl2(): the target SDL2::SDL2 when SDL2 can be found.
macro(quorb_find_sdl2)
  quorb_find_package(SDL2 sdl2)
endmacro()
