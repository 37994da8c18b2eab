# The packed bitmap and the shade effects: portable, only Draw and the system
# colours touch Win32.
add_library(nimbrel_drawing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PackedDib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadeEffects.cpp)
nimbrel_settings(nimbrel_drawing)
target_include_directories(nimbrel_drawing PUBLIC ${PROJECT_SOURCE_DIR})
if(WIN32)
  target_link_libraries(nimbrel_drawing PUBLIC gdi32 user32)
endif()
