# quorbdump for Windows: the same commands, with MD5 from the system's
# CryptoAPI and WAV and PNG files written by our own code, so that its
# output can be compared with the native build's under Wine.
add_executable(quorbdump ${quorbdump_sources} digest_win32.cpp wave_output_plain.cpp png_output_plain.cpp)
target_compile_definitions(quorbdump PRIVATE _FILE_OFFSET_BITS=64)
target_include_directories(quorbdump PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(quorbdump PRIVATE quorb quorbtoolfiles advapi32)
