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

# quorb_find_sdl2(): makes the target SDL2::SDL2 when SDL2 can be found, by
# its CMake package or through pkg-config.
macro(quorb_find_sdl2)
  if(NOT TARGET SDL2::SDL2)
    find_package(SDL2 CONFIG QUIET)
  endif()
  if(NOT TARGET SDL2::SDL2)
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
      pkg_check_modules(SDL2 IMPORTED_TARGET GLOBAL sdl2)
    endif()
    if(TARGET PkgConfig::SDL2)
      add_library(SDL2::SDL2 ALIAS PkgConfig::SDL2)
    endif()
  endif()
endmacro()
