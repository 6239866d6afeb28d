# Build for WebAssembly with Debian's emscripten package; scripts/build-web.sh
# sets up its cache and node modules. The package's own platform file does
# the work; this file only finds it.
if(NOT EMSCRIPTEN_ROOT_PATH)
  set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten)
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
