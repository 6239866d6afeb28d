# quorbdump for Windows: the same commands, with MD5 from the system's
# CryptoAPI and WAV and PNG files written by our own code, so that its
# output can be compared with the native build's under Wine.
add_executable(quorbdump
  main.cpp
  dump_options.cpp
  open_video.cpp
  layout_check.cpp
  frame_walk.cpp
  digest_win32.cpp
  digest_text.cpp
  info_command.cpp
  md5_command.cpp
  frames_command.cpp
  audio_command.cpp
  thumbnail_command.cpp
  picture_scale.cpp
  png_output_plain.cpp
  wave_output_plain.cpp
  video_check.cpp
  check_command.cpp)
target_compile_definitions(quorbdump PRIVATE _FILE_OFFSET_BITS=64)
target_link_libraries(quorbdump PRIVATE quorb advapi32)
