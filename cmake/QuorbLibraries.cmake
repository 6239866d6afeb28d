# The link units. Each subsystem folder adds its sources to one of them:
#   quorbblit_objects  blit/: the blit library, nothing but the C library
#   quorb_objects      platform/, container/, decode/, sound/: the decoder
#   quorbcore          display/, player/: the player's side, SDL included
# The two object sets are compiled once, position independent and with
# everything hidden that the public headers do not declare, and linked into
# the static archives quorbblit and quorb and, where the platform has them,
# the shared libraries libquorbblit.so.1 and libquorb.so.1. The player, the
# tools and the tests link the static archives, so they still reach the
# internals; other programs use the installed libraries.
# Fuzz builds need only the archives their targets link.
if(WIN32 OR EMSCRIPTEN OR QUORB_BUILD_FUZZ)
  set(quorb_shared_default OFF)
else()
  set(quorb_shared_default ON)
endif()
option(QUORB_BUILD_SHARED "Build libquorb and libquorbblit as shared libraries too" ${quorb_shared_default})
set(QUORB_LIBRARY_VERSION 1.0.0)
set(QUORB_LIBRARY_SOVERSION 1)

set(quorb_internal_includes
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)

foreach(unit quorbblit quorb)
  add_library(${unit}_objects OBJECT)
  set_target_properties(${unit}_objects PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${unit}_objects PUBLIC ${quorb_internal_includes})

  add_library(${unit} STATIC $<TARGET_OBJECTS:${unit}_objects>)
  target_include_directories(${unit} PUBLIC ${quorb_internal_includes}
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${unit} PROPERTIES EXPORT_NAME ${unit}_static)

  if(QUORB_BUILD_SHARED)
    add_library(${unit}_shared SHARED $<TARGET_OBJECTS:${unit}_objects>)
    target_include_directories(${unit}_shared INTERFACE
      $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    set_target_properties(${unit}_shared PROPERTIES
      OUTPUT_NAME ${unit}
      EXPORT_NAME ${unit}
      VERSION ${QUORB_LIBRARY_VERSION}
      SOVERSION ${QUORB_LIBRARY_SOVERSION})
    # A library that needs a symbol from elsewhere fails here, not in the
    # programs that link it. Sanitizer and fuzz runtimes live in programs.
    if(NOT QUORB_SANITIZE AND NOT QUORB_BUILD_FUZZ)
      target_link_options(${unit}_shared PRIVATE "LINKER:--no-undefined" "LINKER:--as-needed")
    endif()
  endif()
endforeach()

# The blit library has no C++ run-time needs, so it links as C and does not
# pull in the C++ library.
target_compile_options(quorbblit_objects PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
target_link_libraries(quorb PUBLIC quorbblit)
if(QUORB_BUILD_SHARED)
  set_target_properties(quorbblit_shared PROPERTIES LINKER_LANGUAGE C)
  target_link_libraries(quorb_shared PUBLIC quorbblit_shared)
endif()
if(WIN32)
  target_link_libraries(quorb PUBLIC winmm)
endif()

# The WebAssembly build has no player side: its page links quorb alone.
if(NOT EMSCRIPTEN)
  add_library(quorbcore STATIC)
  target_link_libraries(quorbcore PUBLIC quorb)
endif()
