# The devices only tests and benchmarks play on: the recording display, the
# virtual wave device and the virtual looping sound service. Linked as
# objects, so that each device adds itself to the lists it is chosen from.
add_library(quorbtestdevices OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/recording_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/virtual_looping_sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/virtual_wave_device.cpp)
target_include_directories(quorbtestdevices PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quorbtestdevices PUBLIC quorbcore)
